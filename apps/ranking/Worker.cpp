/*
 * Takes queued runs one after another, judges each and writes the verdict back through the Store.
 * run() loops on its own thread's time, while stop() and wake() may come from other threads and
 * reach it through two flags under one mutex. The ride and the database work happen outside that
 * mutex, so neither call waits for a verification.
 */
#include "Worker.h"

#include <chrono>
#include <cstdio>

namespace ranking {

namespace {

std::string seconds(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

Verification judgeRun(const ClaimedRun& run, RideRuntime& runtime, int64_t rideAllowanceMs)
{
    RunReplay replay;
    std::string error;
    // The cheap checks come first; the full re-ride is done only for a run that passes them.
    if (!RunReplayParser::parse(run.replay, "replay", replay, error))
        return {false, 0, "replay is malformed: " + error};
    if (!replay.rules.isNormal()) return {false, 0, "changed rules: " + replay.rules.describe()};
    if (replay.seed != run.ticketSeed) {
        return {false, 0,
                "changed seed: the replay rides seed " + std::to_string(replay.seed) + ", its ticket gave " +
                    std::to_string(run.ticketSeed)};
    }
    // A ride of N steps takes N / 60 s of play at the least, and it began after its ticket was issued.
    const int64_t rideMs = static_cast<int64_t>(replay.steps) * 1000 / 60;
    const int64_t arrivedMs = run.receivedMs - run.issuedMs;
    // With 3600 steps the ride takes 60000 ms, so under an allowance of 2000 a run arriving 58000
    // ms after its ticket passes and one at 57999 does not.
    if (arrivedMs + rideAllowanceMs < rideMs) {
        return {false, 0,
                "too fast: a ride of " + seconds(rideMs) + " arrived " + seconds(arrivedMs) + " after its ticket"};
    }
    const RideRuntime::Verdict verdict = runtime.verify(replay);
    if (!verdict.verified) return {false, 0, "tampered: " + verdict.line};
    return {true, replay.metres, ""};
}

Worker::Worker(Store& store, RideRuntime& runtime, WorkerSettings settings, Log log)
    : store_(store), runtime_(runtime), settings_(std::move(settings)), log_(std::move(log))
{
}

bool Worker::verifyNext()
{
    const std::optional<ClaimedRun> run = store_.claimRun(settings_.name, nowMs(), settings_.leaseMs);
    if (!run) return false;
    log_(settings_.name + ": verifying run " + std::to_string(run->id));
    const Verification outcome = judgeRun(*run, runtime_, settings_.rideAllowanceMs);
    if (!store_.completeRun(settings_.name, run->id, outcome, nowMs())) {
        // The verdict was not stored, yet true is returned, so run() looks for the next run at
        // once.
        log_(settings_.name + ": run " + std::to_string(run->id) + " went to another worker");
    } else if (outcome.verified) {
        log_(settings_.name + ": run " + std::to_string(run->id) + " verified: " + std::to_string(outcome.metres) +
             " m");
    } else {
        log_(settings_.name + ": run " + std::to_string(run->id) + " rejected: " + outcome.reason);
    }
    return true;
}

void Worker::run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            // Cleared before the queue is read: a wake() during verifyNext() then sets it again
            // and the wait below ends at once.
            woken_ = false;
        }
        bool worked = false;
        try {
            worked = verifyNext();
        } catch (const std::exception& error) {
            // `worked` stays false after an error, so the loop pauses before it tries again.
            log_(settings_.name + ": " + error.what());
        }
        if (worked) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        wakeUp_.wait_for(lock, std::chrono::milliseconds(settings_.idleWaitMs), [&] { return stopping_ || woken_; });
    }
}

void Worker::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wakeUp_.notify_all();
}

void Worker::wake()
{
    // Taking the mutex keeps the flag from changing between the waiter's test and its sleep, which
    // would lose the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    wakeUp_.notify_all();
}

}  // namespace ranking
