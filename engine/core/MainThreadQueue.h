#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

/// Work handed to the main thread by other threads (host callbacks, loaders). post() may be called
/// from any thread; drain() runs on the main thread at the start of each frame, before input, and
/// calls the functions in the order they were posted. Nothing else in the engine is thread-safe.
class MainThreadQueue {
public:
    static MainThreadQueue* getInstance();

    void post(std::function<void()> function);
    /// Runs everything posted so far; functions posted while draining wait for the next drain.
    void drain();
    std::size_t size() const;
    /// Drops everything queued (Director::reset between tests).
    void clear();

private:
    MainThreadQueue() = default;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

}  // namespace engine
