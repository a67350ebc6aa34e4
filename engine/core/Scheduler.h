#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

/// Calls per-frame updates, then timers, once per frame. Within a frame: update targets in
/// priority order (lower first), in the order they were scheduled within one priority; then timers
/// in the order they were scheduled. Targets and timers added during the walk start next frame;
/// removed ones are skipped at once and swept after the walk.
class Scheduler {
public:
    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Retains the target while scheduled.
    void scheduleUpdate(Node* target, int priority, bool paused);
    void unscheduleUpdate(Node* target);
    bool isUpdateScheduled(const Node* target) const;

    /// `interval` seconds between calls (0: every frame), `repeat` further calls after the first
    /// (REPEAT_FOREVER for no end), first call after `delay` (or `interval` when delay is 0).
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffe;
    void schedule(std::function<void(float)> callback, Node* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    void unscheduleAllForTarget(const Node* target);
    void unscheduleAll();

    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct UpdateEntry {
        Node* target = nullptr;
        int priority = 0;
        bool paused = false;
        bool removed = false;
    };
    struct Timer {
        std::function<void(float)> callback;
        const Node* target = nullptr;
        std::string key;
        float interval = 0.0f;
        float delay = 0.0f;
        unsigned int repeat = 0;
        unsigned int timesCalled = 0;
        float elapsed = -1.0f;
        bool useDelay = false;
        bool paused = false;
        bool removed = false;
    };
    void insertUpdate(const UpdateEntry& entry);
    void runTimer(Timer& timer, float dt);
    UpdateEntry* findUpdate(const Node* target);
    Timer* findTimer(const std::string& key, const Node* target);
    void sweep();
    /// Calls `visit` with every live entry, updates and timers, pending ones included.
    template <class Visit>
    void forEachLiveEntry(Visit&& visit);

    std::vector<UpdateEntry> updates_;  // sorted by priority, then order of scheduling
    std::vector<UpdateEntry> pendingUpdates_;
    std::vector<Timer> timers_;  // in order of scheduling
    std::vector<Timer> pendingTimers_;
    bool updating_ = false;
};

}  // namespace engine
