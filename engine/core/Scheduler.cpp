/*
 * Keeps update entries and timers in two lists, each with a pending twin that takes additions
 * while update() walks, so neither list changes size under the loop. Removal only flags an entry;
 * sweep() then erases flagged entries and merges the pending ones, at once when no walk is
 * running, otherwise at the end of update(). Lookups, pausing and removal cover all four lists and
 * pass over flagged entries. Each update entry holds a reference to its target, while a timer only
 * compares its target pointer and does not retain it.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cassert>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {
constexpr float kTimeEpsilon = FiniteTimeAction::TIME_EPSILON;

template <class Entries, class Predicate>
void forEachLive(Entries& entries, Predicate&& predicate)
{
    for (auto& entry : entries) {
        if (!entry.removed) predicate(entry);
    }
}
}  // namespace

// The visitor must accept both UpdateEntry and Timer, which is why the callers pass generic
// lambdas.
template <class Visit>
void Scheduler::forEachLiveEntry(Visit&& visit)
{
    forEachLive(updates_, visit);
    forEachLive(pendingUpdates_, visit);
    forEachLive(timers_, visit);
    forEachLive(pendingTimers_, visit);
}

Scheduler::~Scheduler()
{
    // With the flag still set, unscheduleAll() would only mark the entries and the retained
    // targets would not be released.
    updating_ = false;
    unscheduleAll();
}

// Keeps updates_ sorted. With priorities 0, 0, 5 in the list, a new entry of priority 0 goes to
// index 2, just before the 5.
void Scheduler::insertUpdate(const UpdateEntry& entry)
{
    // After every entry of the same or a lower priority: equal priorities keep the order of scheduling.
    const auto at = std::upper_bound(updates_.begin(), updates_.end(), entry.priority,
                                     [](int priority, const UpdateEntry& e) { return priority < e.priority; });
    updates_.insert(at, entry);
}

// Skipping removed entries lets a target that was unscheduled during a walk be scheduled again in
// that same walk; the old entry and the new one each hold their own reference until swept.
Scheduler::UpdateEntry* Scheduler::findUpdate(const Node* target)
{
    for (auto* list : {&updates_, &pendingUpdates_}) {
        for (UpdateEntry& entry : *list) {
            if (entry.target == target && !entry.removed) return &entry;
        }
    }
    return nullptr;
}

Scheduler::Timer* Scheduler::findTimer(const std::string& key, const Node* target)
{
    for (auto* list : {&timers_, &pendingTimers_}) {
        for (Timer& timer : *list) {
            if (timer.target == target && timer.key == key && !timer.removed) return &timer;
        }
    }
    return nullptr;
}

void Scheduler::scheduleUpdate(Node* target, int priority, bool paused)
{
    assert(target && "scheduleUpdate needs a target");
    // A second call for a scheduled target changes nothing, not even its priority or paused state.
    if (!target || findUpdate(target)) return;
    // Balanced by the release in sweep(), so a target that unschedules itself inside its own
    // update stays alive until the walk is over.
    target->retain();
    UpdateEntry entry;
    entry.target = target;
    entry.priority = priority;
    entry.paused = paused;
    if (updating_) {
        pendingUpdates_.push_back(entry);
    } else {
        insertUpdate(entry);
    }
}

void Scheduler::unscheduleUpdate(Node* target)
{
    if (UpdateEntry* entry = findUpdate(target)) entry->removed = true;
    if (!updating_) sweep();
}

bool Scheduler::isUpdateScheduled(const Node* target) const
{
    return const_cast<Scheduler*>(this)->findUpdate(target) != nullptr;
}

void Scheduler::schedule(std::function<void(float)> callback, Node* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key)
{
    assert(callback && "schedule needs a callback");
    // An existing timer takes only the new interval: its callback, repeat count, delay, paused
    // state and elapsed time stay as they were.
    if (Timer* existing = findTimer(key, target)) {
        existing->interval = interval;
        return;
    }
    Timer timer;
    timer.callback = std::move(callback);
    timer.target = target;
    timer.key = key;
    timer.interval = std::max(0.0f, interval);
    timer.delay = std::max(0.0f, delay);
    timer.repeat = repeat;
    timer.elapsed = 0.0f;
    // A delay of 0 or less means the first call waits for the interval instead. With delay 2,
    // interval 0.5 and repeat 2, the calls fall at 2, 2.5 and 3 seconds.
    timer.useDelay = delay > 0.0f;
    timer.paused = paused;
    (updating_ ? pendingTimers_ : timers_).push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const Node* target)
{
    if (Timer* timer = findTimer(key, target)) timer->removed = true;
    if (!updating_) sweep();
}

bool Scheduler::isScheduled(const std::string& key, const Node* target) const
{
    return const_cast<Scheduler*>(this)->findTimer(key, target) != nullptr;
}

void Scheduler::unscheduleAllForTarget(const Node* target)
{
    auto remove = [target](auto& entry) {
        if (entry.target == target) entry.removed = true;
    };
    forEachLiveEntry(remove);
    if (!updating_) sweep();
}

void Scheduler::unscheduleAll()
{
    auto remove = [](auto& entry) { entry.removed = true; };
    forEachLiveEntry(remove);
    if (!updating_) sweep();
}

void Scheduler::pauseTarget(const Node* target)
{
    auto pause = [target](auto& entry) {
        if (entry.target == target) entry.paused = true;
    };
    forEachLiveEntry(pause);
}

void Scheduler::resumeTarget(const Node* target)
{
    auto resume = [target](auto& entry) {
        if (entry.target == target) entry.paused = false;
    };
    forEachLiveEntry(resume);
}

// One paused entry is enough to report the target as paused; a target with no entries counts as
// not paused.
bool Scheduler::isTargetPaused(const Node* target) const
{
    bool paused = false;
    auto check = [target, &paused](const auto& entry) {
        if (entry.target == target && entry.paused) paused = true;
    };
    const_cast<Scheduler*>(this)->forEachLiveEntry(check);  // `check` only reads
    return paused;
}

// For example, interval 0.5 and a frame of 1.2 from elapsed 0 give two calls, each passed 0.5, and
// carry 0.2 into the next frame. The reference stays valid through the callbacks because timers
// scheduled meanwhile go to pendingTimers_.
void Scheduler::runTimer(Timer& timer, float dt)
{
    timer.elapsed += dt;
    const bool forever = timer.repeat == REPEAT_FOREVER;
    // Catch up every call that fell due in this frame; an interval of 0 means once per frame.
    while (!timer.removed && !timer.paused) {
        const float due = timer.useDelay ? timer.delay : timer.interval;
        // The tolerance keeps rounding in the summed frame times from pushing a due call into the
        // next frame.
        if (due > 0.0f && timer.elapsed + kTimeEpsilon < due) return;
        const float passed = due > 0.0f ? due : timer.elapsed;
        // A call let through early by the tolerance would leave a small negative remainder, hence
        // the clamp.
        timer.elapsed = due > 0.0f ? std::max(0.0f, timer.elapsed - due) : 0.0f;
        timer.useDelay = false;
        ++timer.timesCalled;
        // The first call is not counted as a repeat, so repeat 2 ends after three calls. Flagging
        // before the callback lets the last call schedule a new timer under the same key.
        if (!forever && timer.timesCalled > timer.repeat) timer.removed = true;
        // A copy: the callback may unschedule and reschedule under the same key.
        const auto callback = timer.callback;
        callback(passed);
        // Without this return a timer with no interval would never leave the loop.
        if (due <= 0.0f || timer.interval <= 0.0f) return;
    }
}

void Scheduler::update(float dt)
{
    updating_ = true;
    // Entries flagged or paused by an earlier update in this walk are skipped when their turn
    // comes.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        const UpdateEntry& entry = updates_[i];
        if (!entry.removed && !entry.paused) entry.target->update(dt);
    }
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = timers_[i];
        if (!timer.removed && !timer.paused) runTimer(timer, dt);
    }
    updating_ = false;
    sweep();
}

// Must not run during a walk, since erasing would shift the entries being iterated.
void Scheduler::sweep()
{
    // Targets are released last: a node's destructor may call back into the scheduler.
    std::vector<Node*> released;
    auto dropRemoved = [&released](std::vector<UpdateEntry>& entries) {
        for (const UpdateEntry& entry : entries) {
            if (entry.removed) released.push_back(entry.target);
        }
        entries.erase(std::remove_if(entries.begin(), entries.end(), [](const UpdateEntry& e) { return e.removed; }),
                      entries.end());
    };
    dropRemoved(updates_);
    // Covers targets scheduled and unscheduled within one walk, whose reference still has to be
    // given back.
    dropRemoved(pendingUpdates_);
    std::vector<UpdateEntry> pending;
    pending.swap(pendingUpdates_);
    for (const UpdateEntry& entry : pending) insertUpdate(entry);

    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.removed; }),
                  timers_.end());
    std::vector<Timer> pendingTimers;
    pendingTimers.swap(pendingTimers_);
    for (Timer& timer : pendingTimers) {
        if (!timer.removed) timers_.push_back(std::move(timer));
    }
    // The lists are consistent again by now, and released is local, so a nested sweep() started
    // from here works on its own list.
    for (Node* target : released) target->release();
}

}  // namespace engine
