#include "engine/platform/backends/sdl/SdlFrameLoop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/storage/UserDefault.h"

namespace engine {

namespace {
constexpr uint64_t kMillisecondsPerSecond = 1000;

uint32_t updatesPerSecond(const Director& director)
{
    const double interval = director.getAnimationInterval();
    // Rounding turns an inexact 1/60 back into exactly 60. Intervals longer than two seconds still
    // give 1, and zero or less falls back to 60.
    return interval > 0.0 ? static_cast<uint32_t>(std::max(1L, std::lround(1.0 / interval))) : 60;
}
}  // namespace

SdlFrameLoop::SdlFrameLoop(Application& application, SdlGLView& view, Hooks hooks)
    : application_(application),
      view_(view),
      hooks_(std::move(hooks)),
      clock_(SDL_GetPerformanceFrequency(), updatesPerSecond(*Director::getInstance()), kMaxUpdatesPerTurn)
{
    clock_.reset(SDL_GetPerformanceCounter());
}

void SdlFrameLoop::setBackground(bool background)
{
    if (background == inBackground_) return;
    inBackground_ = background;
    if (background) {
        application_.applicationDidEnterBackground();
    } else {
        application_.applicationWillEnterForeground();
    }
}

SdlFrameLoop::Turn SdlFrameLoop::turn(bool quitRequested)
{
    Director& director = *Director::getInstance();
    // Input and window events. Touches wait in the view until the next update takes them.
    view_.pollEvents();
    if (quitRequested || view_.windowShouldClose() || director.isEnding()) return Turn::Quit;
    // Changes are reported before the isAnimating test, so a stop or start of the Director made by
    // the application's callbacks counts in this same turn.
    for (bool background : view_.takeBackgroundChanges()) setBackground(background);
    if (!director.isAnimating()) {
        clockRunning_ = false;
        return Turn::Stopped;
    }
    if (!clockRunning_) {
        // Back from a stop: the time spent stopped is not owed to the game.
        clock_.reset(SDL_GetPerformanceCounter());
        clockRunning_ = true;
    }
    return runDueUpdates(director);
}

SdlFrameLoop::Turn SdlFrameLoop::runDueUpdates(Director& director)
{
    auto due = static_cast<uint64_t>(clock_.advance(SDL_GetPerformanceCounter()));
    if (hooks_.maxFrames > 0) due = std::min(due, hooks_.maxFrames - framesRun_);
    if (due == 0) return Turn::Early;
    for (uint64_t i = 0; i < due; ++i) {
        const bool lastOfTurn = i + 1 == due;
        if (framesRun_ + 1 == hooks_.maxFrames && hooks_.beforeFinalFrame) hooks_.beforeFinalFrame();
        if (hooks_.beforeFrame) hooks_.beforeFrame(framesRun_);
        director.mainLoop(lastOfTurn);
        if (hooks_.afterFrame) hooks_.afterFrame(framesRun_);
        ++framesRun_;
        if (director.isEnding()) return Turn::Quit;
    }
    UserDefault::retryPendingWrites();  // between frames: what a busy or failing file kept waiting
    if (hooks_.maxFrames > 0 && framesRun_ >= hooks_.maxFrames) return Turn::Finished;
    return Turn::Updated;
}

void SdlFrameLoop::waitForNextUpdate() const
{
    const uint64_t ticks = clock_.ticksUntilNext(SDL_GetPerformanceCounter());
    // Whole milliseconds, rounded down: 16.7 ms sleeps for 16.
    const uint64_t ms = ticks * kMillisecondsPerSecond / SDL_GetPerformanceFrequency();
    // SDL_Delay may oversleep by a little; the last fraction of a millisecond is spent polling.
    if (ms >= 1) SDL_Delay(static_cast<Uint32>(ms));
}

}  // namespace engine
