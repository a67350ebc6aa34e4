#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameScene;

/// One finished run as a player saw it.
struct RunResult {
    int number = 0;
    long long metres = 0;
    uint64_t frames = 0;
    std::string reason;  // "front wheel down", "tipped over", "frame on road" or "frame limit"
};

/// Watches the running scene frame by frame and reports each run when it ends.
class RunLog {
public:
    using Printer = std::function<void(const std::string&)>;
    explicit RunLog(Printer print) : print_(std::move(print)) {}

    /// Call after every frame.
    void observe();
    /// The run in progress gave up at the frame limit: its end is reported with that reason.
    void markFrameLimit() { frameLimitHit_ = true; }
    const std::vector<RunResult>& results() const { return results_; }
    /// Frames the run in progress has been riding, 0 when none rides.
    uint64_t framesRiding() const;
    /// "runs: K, median M m, best B m"
    std::string summary() const;

private:
    Printer print_;
    std::vector<RunResult> results_;
    const GameScene* current_ = nullptr;  // identity only, never dereferenced once gone
    uint64_t startFrame_ = 0;
    bool started_ = false;
    bool reported_ = false;
    bool frameLimitHit_ = false;
};
