#pragma once

#include <cstdint>
#include <functional>

#include "engine/platform/Application.h"
#include "engine/platform/backends/sdl/FixedStepClock.h"

namespace engine {

class Director;
class SdlGLView;

/// One turn of the window's frame loop, shared by every loop that drives an SdlGLView (a blocking
/// desktop loop, the browser's animation frames): events, life cycle, then the fixed 1/60 s updates
/// that are due on the real-time clock, only the last of them drawn.
class SdlFrameLoop {
public:
    struct Hooks {
        uint64_t maxFrames = 0;  // stop after this many updates; 0: until Director::end()
        std::function<void(uint64_t frame)> beforeFrame;
        std::function<void(uint64_t frame)> afterFrame;
        /// Called once, just before the update numbered maxFrames - 1 (which is drawn).
        std::function<void()> beforeFinalFrame;
    };
    enum class Turn {
        Updated,  // one or more updates ran
        Early,    // none due yet
        Stopped,  // the Director is stopped (in the background)
        Quit,     // the window closed, Director::end(), or quitRequested
        Finished  // maxFrames reached
    };
    /// Loop turns catch up at most this many late updates; older backlog is dropped.
    static constexpr int kMaxUpdatesPerTurn = 4;

    /// Both borrowed; they must outlive the loop.
    SdlFrameLoop(Application& application, SdlGLView& view, Hooks hooks);

    Turn turn(bool quitRequested = false);
    /// Tells the application of a change between foreground and background, once per change.
    void setBackground(bool background);
    /// Sleeps until the next update is due (blocking loops only).
    void waitForNextUpdate() const;
    uint64_t framesRun() const { return framesRun_; }

private:
    Turn runDueUpdates(Director& director);

    Application& application_;
    SdlGLView& view_;
    Hooks hooks_;
    FixedStepClock clock_;
    bool clockRunning_ = true;
    bool inBackground_ = false;
    uint64_t framesRun_ = 0;
};

}  // namespace engine
