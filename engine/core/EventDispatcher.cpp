/*
 * Registers listeners and hands them touches, keys and custom events in one delivery order. A
 * dispatch takes a snapshot from deliveryOrder, walks it with the depth counter dispatching_
 * raised, asks canHear again before each callback, then calls sweep(). While the counter is above
 * zero, additions wait in pending_, and removals leave a null slot in listeners_ and park the
 * listener in removed_, so the pointers in a snapshot stay valid until the outermost dispatch is
 * over. One-by-one touch listeners also carry the ids they claimed when a touch began, and those
 * claims decide who hears its moves and its end.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <cassert>

#include "engine/platform/Touch.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {
// A listener may hear when it is registered and enabled, and its node (if any) is running.
bool canHear(const EventListener* listener)
{
    // registered_ is cleared on removal, so a listener removed in the middle of a dispatch fails
    // here although the running walk still holds its pointer.
    if (!listener || !listener->registered_ || !listener->isEnabled()) return false;
    // A non-zero priority marks a fixed listener, which needs no node; with priority 0 the node
    // must be set and running.
    return listener->fixedPriority_ != 0 || (listener->node_ && listener->node_->isRunning());
}

bool hasClaimed(const EventListenerTouchOneByOne* listener, int id)
{
    const auto& claimed = listener->claimedTouches_;
    return std::find(claimed.begin(), claimed.end(), id) != claimed.end();
}

// Does nothing when the id was not claimed, so callers can run it over every touch listener
// without asking first.
void unclaim(EventListenerTouchOneByOne* listener, int id)
{
    auto& claimed = listener->claimedTouches_;
    claimed.erase(std::remove(claimed.begin(), claimed.end(), id), claimed.end());
}

// Holds off sweeping while callbacks run, however deep dispatches nest.
class DispatchScope {
public:
    // Counts instead of setting a flag: with a dispatch started inside a callback the depth goes
    // 0, 1, 2, 1, 0, and sweep() acts only at the last 0. The destructor lowers it on every way
    // out of the block, a throwing callback included.
    explicit DispatchScope(int& depth) : depth_(depth) { ++depth_; }
    ~DispatchScope() { --depth_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    int& depth_;
};
}  // namespace

EventDispatcher::~EventDispatcher()
{
    // With the depth at zero the removals below release listeners at once instead of parking them,
    // and sweep() does not return early.
    dispatching_ = 0;
    removeAllEventListeners();
    // Releases what is still parked in removed_, which removeAllEventListeners does not look at.
    sweep();
}

void EventDispatcher::addListener(EventListener* listener)
{
    // This reference belongs to the dispatcher, whichever list the listener goes to, and is given
    // back once: in removeEventListener, or in sweep() for a removal during a dispatch. During a
    // dispatch the listener goes to pending_, which deliveryOrder does not read, so it hears
    // nothing before the sweep.
    listener->retain();
    listener->registered_ = true;
    (dispatching_ > 0 ? pending_ : listeners_).push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    assert(listener && node && "a scene-graph listener needs a listener and a node");
    assert((!listener || !listener->registered_) && "listener added twice");
    // The asserts vanish when NDEBUG is defined; then the same bad calls are ignored here, before
    // anything in the listener changes.
    if (!listener || !node || listener->registered_) return;
    listener->node_ = node;
    // Priority 0 is what sends the listener to the scene-graph band in deliveryOrder and makes
    // canHear ask for its node.
    listener->fixedPriority_ = 0;
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority)
{
    assert(listener && priority != 0 && "fixed priority 0 belongs to the scene graph");
    assert((!listener || !listener->registered_) && "listener added twice");
    if (!listener || priority == 0 || listener->registered_) return;
    // A listener may have been bound to a node in an earlier registration; clearing it keeps
    // removal by target from finding it.
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    // Priority 1 puts these listeners after the scene graph; those with equal priority hear in the
    // order they were registered.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener || !listener->registered_) return;
    // Cleared before the lists are touched, so a walk in progress skips the listener from now on,
    // and a second removal returns at the top.
    listener->registered_ = false;
    const auto pending = std::find(pending_.begin(), pending_.end(), listener);
    // Snapshots are built from listeners_ alone, so a listener still waiting here can be erased
    // and released directly.
    if (pending != pending_.end()) {
        pending_.erase(pending);
        listener->release();
        return;
    }
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // A walk over listeners_ or a snapshot may still be using this listener. The slot is set to
    // null instead of erased, so positions do not shift, and the reference is kept in removed_
    // until sweep().
    if (dispatching_ > 0) {
        *it = nullptr;
        removed_.push_back(listener);
        return;
    }
    listeners_.erase(it);
    listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target) return;
    // Gathered first and removed afterwards, because removeEventListener erases from the very
    // lists being walked.
    std::vector<EventListener*> matching;
    for (auto* list : {&listeners_, &pending_}) {
        for (EventListener* listener : *list) {
            if (listener && listener->node_ == target) matching.push_back(listener);
        }
    }
    for (EventListener* listener : matching) removeEventListener(listener);
    if (!recursive) return;
    // Goes depth first through the children; each level makes its own full pass over both lists.
    for (Node* child : target->getChildren()) removeEventListenersForTarget(child, true);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName)
{
    std::vector<EventListener*> matching;
    for (auto* list : {&listeners_, &pending_}) {
        for (EventListener* listener : *list) {
            // The cast yields null for a null slot as well as for a listener of another kind, so
            // one test covers both.
            auto* custom = dynamic_cast<EventListenerCustom*>(listener);
            if (custom && custom->getEventName() == eventName) matching.push_back(listener);
        }
    }
    for (EventListener* listener : matching) removeEventListener(listener);
}

void EventDispatcher::removeAllEventListeners()
{
    std::vector<EventListener*> all;
    for (auto* list : {&listeners_, &pending_}) {
        for (EventListener* listener : *list) {
            if (listener) all.push_back(listener);
        }
    }
    for (EventListener* listener : all) removeEventListener(listener);
}

bool EventDispatcher::hasListenersForTarget(const Node* target) const
{
    for (const auto* list : {&listeners_, &pending_}) {
        for (const EventListener* listener : *list) {
            if (listener && listener->node_ == target) return true;
        }
    }
    return false;
}

// Builds a fresh snapshot that later changes to listeners_ do not disturb. Priorities 5, -2 and 1
// with two node listeners at visit orders 3 and 7 come out as -2, the node at 7, the node at 3,
// then 1 and 5. Null slots are dropped by canHear, so `accepts` gets only live listeners.
std::vector<EventListener*> EventDispatcher::deliveryOrder(const std::function<bool(EventListener*)>& accepts) const
{
    std::vector<EventListener*> before, graph, after;
    for (EventListener* listener : listeners_) {
        if (!canHear(listener) || !accepts(listener)) continue;
        const int priority = listener->fixedPriority_;
        (priority < 0 ? before : priority > 0 ? after : graph).push_back(listener);
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        return a->fixedPriority_ < b->fixedPriority_;
    };
    // The sorts are stable, so listeners with the same priority or visit order keep their order of
    // registration.
    std::stable_sort(before.begin(), before.end(), byPriority);
    std::stable_sort(after.begin(), after.end(), byPriority);
    // Drawn later is on top, and the one on top hears first.
    std::stable_sort(graph.begin(), graph.end(), [](const EventListener* a, const EventListener* b) {
        return a->node_->getVisitOrder() > b->node_->getVisitOrder();
    });
    before.insert(before.end(), graph.begin(), graph.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// Offers a new touch to the one-by-one listeners in order. Those whose onTouchBegan returns true
// claim its id and will get its later phases; the first claimer that swallows touches ends the
// walk, so listeners behind it neither hear nor claim the touch.
void EventDispatcher::dispatchTouchBegan(Touch* touch)
{
    if (!touch) return;
    const int id = touch->getID();
    // A new touch with this id ends whatever an earlier one claimed (its end may have been lost).
    for (EventListener* listener : listeners_) {
        // Runs ahead of the enabled_ test, so old claims go even while delivery is off. Null slots
        // give a null cast and are passed over.
        if (auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(listener)) unclaim(oneByOne, id);
    }
    if (!enabled_) return;
    const auto order = deliveryOrder([](EventListener* l) { return dynamic_cast<EventListenerTouchOneByOne*>(l); });
    EventTouch event(EventTouch::EventCode::BEGAN, {touch});
    {
        DispatchScope scope(dispatching_);
        for (EventListener* listener : order) {
            // Earlier callbacks may have removed or disabled it, or taken its node off the stage.
            if (!canHear(listener)) continue;
            // The unchecked cast relies on the dynamic_cast in the filter above, which let only
            // this type into the snapshot.
            auto* oneByOne = static_cast<EventListenerTouchOneByOne*>(listener);
            // A listener without this callback, or one that returns false, gets no claim and so
            // hears nothing more of this touch.
            if (!oneByOne->onTouchBegan || !oneByOne->onTouchBegan(touch, &event)) continue;
            // The callback may itself have dispatched a touch with this id and left a claim; the
            // test keeps the id from being listed twice.
            if (!hasClaimed(oneByOne, id)) oneByOne->claimedTouches_.push_back(id);
            if (oneByOne->isSwallowTouches() || event.isStopped()) break;
        }
    }
    // Must come after the scope has closed: with the depth still raised it would return without
    // doing anything.
    sweep();
}

// Shared path for moved, ended and cancelled. Only listeners that claimed the id are called, and
// swallowing plays no part here: several claimers all hear unless one stops the event.
void EventDispatcher::dispatchTouchFollowUp(Touch* touch, int code)
{
    if (!touch) return;
    const int id = touch->getID();
    const auto eventCode = static_cast<EventTouch::EventCode>(code);
    const bool ends = eventCode == EventTouch::EventCode::ENDED || eventCode == EventTouch::EventCode::CANCELLED;
    // Has to be built before the claims are dropped below, since the filter reads them.
    const auto order = deliveryOrder([id](EventListener* l) {
        auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(l);
        return oneByOne && hasClaimed(oneByOne, id);
    });
    // Claims go before the callbacks and before the enabled_ test, so a touch that ends while
    // delivery is off leaves none behind. A move keeps them.
    if (ends) {
        for (EventListener* listener : listeners_) {
            if (auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(listener)) unclaim(oneByOne, id);
        }
    }
    if (!enabled_) return;
    EventTouch event(eventCode, {touch});
    {
        DispatchScope scope(dispatching_);
        for (EventListener* listener : order) {
            if (!canHear(listener)) continue;
            auto* oneByOne = static_cast<EventListenerTouchOneByOne*>(listener);
            const auto& callback = eventCode == EventTouch::EventCode::MOVED   ? oneByOne->onTouchMoved
                                   : eventCode == EventTouch::EventCode::ENDED ? oneByOne->onTouchEnded
                                                                               : oneByOne->onTouchCancelled;
            if (callback) callback(touch, &event);
            if (event.isStopped()) break;
        }
    }
    sweep();
}

void EventDispatcher::dispatchTouchMoved(Touch* touch)
{
    dispatchTouchFollowUp(touch, static_cast<int>(EventTouch::EventCode::MOVED));
}

void EventDispatcher::dispatchTouchEnded(Touch* touch)
{
    dispatchTouchFollowUp(touch, static_cast<int>(EventTouch::EventCode::ENDED));
}

void EventDispatcher::dispatchTouchCancelled(Touch* touch)
{
    dispatchTouchFollowUp(touch, static_cast<int>(EventTouch::EventCode::CANCELLED));
}

void EventDispatcher::dispatchKeyEvent(EventKeyboard::KeyCode code, bool pressed)
{
    EventKeyboard event(code, pressed);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData)
{
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEvent(Event* event)
{
    if (!event) return;
    // Touches branch off before the enabled_ test because the touch paths must clear claims even
    // while disabled. Each touch gets an event of its own there, so stopping one does not stop the
    // others.
    if (event->getType() == Event::Type::Touch) {
        auto* touchEvent = static_cast<EventTouch*>(event);
        for (Touch* touch : touchEvent->getTouches()) {
            if (touchEvent->getEventCode() == EventTouch::EventCode::BEGAN) {
                dispatchTouchBegan(touch);
            } else {
                dispatchTouchFollowUp(touch, static_cast<int>(touchEvent->getEventCode()));
            }
        }
        return;
    }
    if (!enabled_) return;
    if (event->getType() == Event::Type::Keyboard) {
        dispatchKeyboard(static_cast<EventKeyboard*>(event));
        return;
    }
    // What is neither touch nor keyboard is taken to be a custom event, without a check.
    auto* custom = static_cast<EventCustom*>(event);
    const auto order = deliveryOrder([custom](EventListener* l) {
        auto* listener = dynamic_cast<EventListenerCustom*>(l);
        return listener && listener->getEventName() == custom->getEventName();
    });
    {
        DispatchScope scope(dispatching_);
        for (EventListener* listener : order) {
            if (!canHear(listener)) continue;
            auto* customListener = static_cast<EventListenerCustom*>(listener);
            if (customListener->callback) customListener->callback(custom);
            if (event->isStopped()) break;
        }
    }
    sweep();
}

void EventDispatcher::dispatchKeyboard(EventKeyboard* event)
{
    const auto order = deliveryOrder([](EventListener* l) { return dynamic_cast<EventListenerKeyboard*>(l); });
    {
        DispatchScope scope(dispatching_);
        for (EventListener* listener : order) {
            if (!canHear(listener)) continue;
            auto* keyboard = static_cast<EventListenerKeyboard*>(listener);
            // A listener lacking the callback for this direction is passed over, and the walk goes
            // on to the next.
            const auto& callback = event->isPressed() ? keyboard->onKeyPressed : keyboard->onKeyReleased;
            if (callback) callback(event->getKeyCode(), event);
            if (event->isStopped()) break;
        }
    }
    sweep();
}

// Brings the lists back to rest after the outermost dispatch: drops null slots, appends pending
// listeners in the order they were added, then releases the removed ones.
void EventDispatcher::sweep()
{
    if (dispatching_ > 0) return;
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
    listeners_.insert(listeners_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    std::vector<EventListener*> removed;
    // Releasing may destroy a listener and run code that comes back to this dispatcher; the swap
    // leaves removed_ empty, so the loop walks a list nobody else changes.
    removed.swap(removed_);
    for (EventListener* listener : removed) listener->release();
}

}  // namespace engine
