// A verification worker: takes the next queued run from the database, re-rides it and writes
// the outcome. Any number of them, in any number of processes, share one queue; a run whose
// worker dies goes to another once its lease runs out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "RideRuntime.h"
#include "Store.h"

namespace ranking {

struct WorkerSettings {
    std::string name;                // unique among the workers on the database
    int64_t leaseMs = 60 * 1000;     // far beyond the longest ride's verification
    int64_t rideAllowanceMs = 2000;  // how much sooner than its ride a run may arrive
    int64_t idleWaitMs = 200;        // between looks at an empty queue
};

/// The judgement of one claimed run: its seed, its time and its ride.
Verification judgeRun(const ClaimedRun& run, RideRuntime& runtime, int64_t rideAllowanceMs);

class Worker {
public:
    using Log = std::function<void(const std::string& line)>;
    Worker(Store& store, RideRuntime& runtime, WorkerSettings settings, Log log);

    /// Verifies one queued run; false when there was none.
    bool verifyNext();
    /// Verifies until stop() (the run in hand is finished first).
    void run();
    void stop();
    /// A run was queued: look now instead of after the idle wait.
    void wake();

private:
    Store& store_;
    RideRuntime& runtime_;
    WorkerSettings settings_;
    Log log_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool stopping_ = false;
    bool woken_ = false;
};

}  // namespace ranking
