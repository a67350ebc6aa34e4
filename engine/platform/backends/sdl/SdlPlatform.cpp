#include "engine/platform/backends/sdl/SdlPlatform.h"

#include <SDL.h>

#include <memory>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/backends/sdl/SdlFrameLoop.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/storage/UserDefault.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlPlatform";
constexpr Uint32 kIdleDelayMs = 10;  // between polls while the Director is stopped (in the background)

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
    bool screenshotWritten = false;
    SdlFrameLoop::Hooks hooks;
    hooks.maxFrames = options_.maxFrames;
    hooks.beforeFrame = options_.beforeFrame;
    hooks.afterFrame = options_.afterFrame;
    if (!options_.screenshotPath.empty()) {
        hooks.beforeFinalFrame = [&] {
            view.runBeforeNextSwap([&] { screenshotWritten = backend.captureFrame(options_.screenshotPath); });
        };
    }
    SdlFrameLoop loop(application, view, std::move(hooks));
    while (true) {
        switch (loop.turn(QuitSignals::requested())) {
        case SdlFrameLoop::Turn::Updated: break;
        case SdlFrameLoop::Turn::Early: loop.waitForNextUpdate(); break;
        case SdlFrameLoop::Turn::Stopped: SDL_Delay(kIdleDelayMs); break;
        case SdlFrameLoop::Turn::Finished: return options_.screenshotPath.empty() || screenshotWritten;
        case SdlFrameLoop::Turn::Quit:
            return options_.screenshotPath.empty() || drawFinalFrame(director, view, backend);
        }
    }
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
}

}  // namespace engine
