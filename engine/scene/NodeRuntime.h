#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/base/MathTypes.h"

namespace engine {

class Action;
class EventListener;
class Node;
class Renderer;

/// What nodes ask of the loop that runs them: their actions, their update and timers, their
/// listeners, the design size and the renderer. The Director, which lies above the scene graph,
/// provides it (installs it when it is made); nodes reach the Director's action manager, scheduler
/// and event dispatcher only through it.
class NodeRuntime {
public:
    /// The one installed; nullptr before the Director is made.
    static NodeRuntime* get();
    /// The one installed; stops with a message when there is none yet.
    static NodeRuntime& current();
    static void install(NodeRuntime* runtime);

    NodeRuntime() = default;
    virtual ~NodeRuntime() = default;
    NodeRuntime(const NodeRuntime&) = delete;
    NodeRuntime& operator=(const NodeRuntime&) = delete;

    // Actions.
    virtual void addAction(Action* action, Node* target, bool paused) = 0;
    virtual void removeAllActionsFromTarget(Node* target) = 0;
    virtual void removeAction(Action* action) = 0;
    virtual void removeActionByTag(int tag, Node* target) = 0;
    virtual Action* getActionByTag(int tag, const Node* target) const = 0;
    virtual std::size_t getNumberOfRunningActionsInTarget(const Node* target) const = 0;

    // Update and timers, as the scheduler takes them.
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffe;
    virtual void scheduleUpdate(Node* target, int priority, bool paused) = 0;
    virtual void unscheduleUpdate(Node* target) = 0;
    virtual void schedule(std::function<void(float)> callback, Node* target, float interval, unsigned int repeat,
                          float delay, bool paused, const std::string& key) = 0;
    virtual void unschedule(const std::string& key, const Node* target) = 0;
    virtual bool isScheduled(const std::string& key, const Node* target) const = 0;
    virtual void unscheduleAllForTarget(const Node* target) = 0;

    /// Pauses or resumes the target's actions, then its update and timers.
    virtual void pauseTarget(Node* target) = 0;
    virtual void resumeTarget(Node* target) = 0;

    // Listeners.
    virtual void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) = 0;
    virtual void removeEventListener(EventListener* listener) = 0;
    virtual void removeEventListenersForTarget(Node* target) = 0;

    /// The design size in points.
    virtual Size getWinSize() const = 0;
    virtual Renderer* getRenderer() = 0;
};

}  // namespace engine
