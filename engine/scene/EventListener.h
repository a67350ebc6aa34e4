#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/platform/EventKeyboard.h"

namespace engine {

class Event;
class EventCustom;
class Node;
class Touch;

class EventListener : public Ref {
public:
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// The node it is bound to (scene-graph priority), or nullptr for a fixed priority.
    Node* getAssociatedNode() const { return node_; }
    int getFixedPriority() const { return fixedPriority_; }

    // Set by the dispatcher.
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    bool registered_ = false;

protected:
    EventListener() = default;
    bool enabled_ = true;
};

/// Receives touches one at a time. A listener whose onTouchBegan returns true claims the touch:
/// its moves and its end come to this listener. With swallowing on, a claimed touch is hidden
/// from the listeners below.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    /// Touches this listener has claimed (by id).
    std::vector<int> claimedTouches_;

private:
    EventListenerTouchOneByOne() = default;
    bool swallow_ = false;
};

/// Hears keys and gamepad buttons. A callback that calls stopPropagation() on the event keeps it
/// from the listeners below (an overlay's Escape is not also the screen's under it).
class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() = default;
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> callback);
    const std::string& getEventName() const { return eventName_; }
    std::function<void(EventCustom*)> callback;

private:
    EventListenerCustom() = default;
    std::string eventName_;
};

}  // namespace engine
