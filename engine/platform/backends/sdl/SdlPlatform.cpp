#include "engine/platform/backends/sdl/SdlPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/backends/sdl/FixedStepClock.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/storage/UserDefault.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlPlatform";
constexpr Uint32 kIdleDelayMs = 10;  // between polls while the Director is stopped (in the background)
constexpr uint64_t kMillisecondsPerSecond = 1000;

uint32_t updatesPerSecond(const Director& director)
{
    const double interval = director.getAnimationInterval();
    return interval > 0.0 ? static_cast<uint32_t>(std::max(1L, std::lround(1.0 / interval))) : 60;
}

/// A window larger than the display costs memory and time for pixels nobody sees. Video is up.
Size fitFrameToDisplay(const Size& frame)
{
    if (frame.width <= 0.0f || frame.height <= 0.0f) return frame;  // the view picks one that fits
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return frame;
    const Size fitted = SdlGLView::fitToDisplay(frame, usable.w, usable.h);
    if (fitted.width != frame.width || fitted.height != frame.height) {
        log(LogPriority::Info, kTag, "window %.0fx%.0f is larger than the display's usable %dx%d: using %.0fx%.0f",
            static_cast<double>(frame.width), static_cast<double>(frame.height), usable.w, usable.h,
            static_cast<double>(fitted.width), static_cast<double>(fitted.height));
    }
    return fitted;
}

void waitForNextUpdate(const FixedStepClock& clock)
{
    const uint64_t ticks = clock.ticksUntilNext(SDL_GetPerformanceCounter());
    const uint64_t ms = ticks * kMillisecondsPerSecond / SDL_GetPerformanceFrequency();
    // SDL_Delay may oversleep by a little; the last fraction of a millisecond is spent polling.
    if (ms >= 1) SDL_Delay(static_cast<Uint32>(ms));
}
}  // namespace

int SdlPlatform::run(Application& application)
{
    QuitSignals signals;
    // Our own handlers above turn the signals into a clean quit; SDL must not replace them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Held until the view has its own hold, so the display is opened once.
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    RefPtr<SdlGLView> view =
        SdlGLView::create(options_.windowTitle, video ? fitFrameToDisplay(options_.frameSize) : options_.frameSize);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!view) return 1;
    Director& director = *Director::getInstance();
    director.setOpenGLView(view.get());
    auto backend = std::make_unique<Gles2RenderBackend>(view.get());
    director.setRenderBackend(backend.get());

    int status = 1;
    if (application.applicationDidFinishLaunching()) {
        status = runFrames(application, *view, *backend) ? 0 : 1;
    } else {
        log(LogPriority::Error, kTag, "the application did not launch");
    }
    shutdown(director);
    director.setRenderBackend(nullptr);
    backend.reset();
    director.setOpenGLView(nullptr);
    return status;
}

bool SdlPlatform::runFrames(Application& application, SdlGLView& view, Gles2RenderBackend& backend)
{
    Director& director = *Director::getInstance();
    FixedStepClock clock(SDL_GetPerformanceFrequency(), updatesPerSecond(director), kMaxUpdatesPerTurn);
    clock.reset(SDL_GetPerformanceCounter());
    bool clockRunning = true;
    bool screenshotWritten = false;
    while (true) {
        // Input and window events. Touches wait in the view until the next update takes them.
        view.pollEvents();
        if (QuitSignals::requested() || view.windowShouldClose() || director.isEnding()) break;

        // Life cycle: each change between foreground and background is told once.
        for (bool background : view.takeBackgroundChanges()) {
            if (background == inBackground_) continue;
            inBackground_ = background;
            if (background) {
                application.applicationDidEnterBackground();
            } else {
                application.applicationWillEnterForeground();
            }
        }
        if (!director.isAnimating()) {
            clockRunning = false;
            SDL_Delay(kIdleDelayMs);
            continue;
        }
        if (!clockRunning) {
            // Back from a stop: the time spent stopped is not owed to the game.
            clock.reset(SDL_GetPerformanceCounter());
            clockRunning = true;
        }

        // Update: the updates the clock says are due; only the last of them is drawn.
        auto due = static_cast<uint64_t>(clock.advance(SDL_GetPerformanceCounter()));
        if (options_.maxFrames > 0) due = std::min(due, options_.maxFrames - framesRun_);
        if (due == 0) {
            waitForNextUpdate(clock);
            continue;
        }
        for (uint64_t i = 0; i < due; ++i) {
            const bool lastOfTurn = i + 1 == due;
            if (lastOfTurn && framesRun_ + 1 == options_.maxFrames && !options_.screenshotPath.empty()) {
                view.runBeforeNextSwap(
                    [&] { screenshotWritten = backend.captureFrame(options_.screenshotPath); });
            }
            if (options_.beforeFrame) options_.beforeFrame(framesRun_);
            director.mainLoop(lastOfTurn);
            if (options_.afterFrame) options_.afterFrame(framesRun_);
            ++framesRun_;
            if (director.isEnding()) break;
        }
        if (options_.maxFrames > 0 && framesRun_ >= options_.maxFrames) {
            return options_.screenshotPath.empty() || screenshotWritten;
        }
    }
    return options_.screenshotPath.empty() || drawFinalFrame(director, view, backend);
}

bool SdlPlatform::drawFinalFrame(Director& director, SdlGLView& view, Gles2RenderBackend& backend)
{
    // The frame on screen was swapped away already; draw the scene as it stands once more.
    bool written = false;
    view.runBeforeNextSwap([&] { written = backend.captureFrame(options_.screenshotPath); });
    const bool animating = director.isAnimating();
    director.startAnimation();
    director.mainLoop(true);
    if (!animating) director.stopAnimation();
    return written;
}

void SdlPlatform::shutdown(Director& director)
{
    // Scenes leave while the GL context still exists, so their textures free their GPU copies.
    director.reset();
    UserDefault::destroyInstance();
    AudioEngine::setInstance(nullptr);
}

}  // namespace engine
