/*
 * Creates the listeners, each returned autoreleased, so whoever keeps one must retain it.
 */
#include "engine/scene/EventListener.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new EventListenerKeyboard();
    listener->autorelease();
    return listener;
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback)
{
    // The event name can be set only here, since the class offers no setter; the callback is a
    // public field and stays replaceable.
    auto* listener = new EventListenerCustom();
    listener->eventName_ = eventName;
    listener->callback = std::move(callback);
    listener->autorelease();
    return listener;
}

}  // namespace engine
