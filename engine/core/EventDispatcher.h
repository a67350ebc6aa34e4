#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/EventKeyboard.h"
#include "engine/platform/InputSink.h"

namespace engine {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Node;
class Touch;

/// Delivers touches, keys and custom events. Touch listeners bound to a node hear touches in reverse
/// drawing order (the node drawn on top first), and only while their node is running; fixed
/// priority listeners with a priority below 0 hear before them, above 0 after them.
/// Listeners added or removed during a dispatch take effect after it. The view hands it its input.
class EventDispatcher final : public InputSink {
public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    /// Retains the listener.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// `priority` must not be 0 (0 is the scene graph's band).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    void dispatchTouchBegan(Touch* touch) override;
    void dispatchTouchMoved(Touch* touch) override;
    void dispatchTouchEnded(Touch* touch) override;
    void dispatchTouchCancelled(Touch* touch) override;
    /// Keyboard listeners hear in the touch order (the node on top first) until one stops it.
    void dispatchKeyEvent(EventKeyboard::KeyCode code, bool pressed) override;
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);
    void dispatchEvent(Event* event);

    /// While disabled (during scene transitions) nothing is delivered.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    std::size_t getListenerCount() const { return listeners_.size(); }
    bool hasListenersForTarget(const Node* target) const;

private:
    void addListener(EventListener* listener);
    /// The listeners that may hear now, in delivery order: fixed priorities below 0, the scene graph
    /// (top-most node first), fixed priorities above 0.
    std::vector<EventListener*> deliveryOrder(const std::function<bool(EventListener*)>& accepts) const;
    void dispatchTouchFollowUp(Touch* touch, int code);
    void dispatchKeyboard(EventKeyboard* event);
    void sweep();
    std::vector<EventListener*> listeners_;  // retained; nullptr once removed during a dispatch
    std::vector<EventListener*> pending_;    // added during a dispatch
    std::vector<EventListener*> removed_;    // removed during a dispatch, released by sweep()
    int dispatching_ = 0;
    bool enabled_ = true;
};

}  // namespace engine
