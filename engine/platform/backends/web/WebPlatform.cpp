#include "engine/platform/backends/web/WebPlatform.h"

#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlFrameLoop.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/platform/backends/web/BrowserPictures.h"
#include "engine/render/Renderer.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
constexpr const char* kTag = "WebPlatform";
constexpr const char* kCanvas = "#canvas";
constexpr int kBrowserPacedFrames = 0;  // emscripten_set_main_loop: 0 fps means every animation frame

using Task = void (*)(void*);

// clang-format off
// A task of its own through a message channel: setTimeout(0), nested as the launch's steps are,
// waits 4 ms from the fifth step on.
EM_JS(void, jsPostTask, (intptr_t task, void* held), {
    if (!Module.rolvenaPostTask) {
        const channel = new MessageChannel();
        const queue = [];
        channel.port1.onmessage = () => {
            const next = queue.shift();
            getWasmTableEntry(next[0])(next[1]);
        };
        Module.rolvenaPostTask = (run, arg) => {
            queue.push([run, arg]);
            channel.port2.postMessage(null);
        };
    }
    Module.rolvenaPostTask(task, held);
});
// clang-format on
}  // namespace

WebPlatform::WebPlatform(Options options) : options_(std::move(options)) {}

// Defined here because unique_ptr needs the complete backend and loop types to delete them, and
// the header only forward-declares both.
WebPlatform::~WebPlatform() = default;

Size WebPlatform::launchFrameSize(const Size& pagePixels, float portraitAspect)
{
    // A portrait page is used whole, however narrow. Any other, a square one included, keeps its
    // height: 1000x800 at an aspect of 2/3 gives 533x800, the width cut to whole pixels.
    if (pagePixels.width < pagePixels.height) return pagePixels;
    return Size(std::floor(pagePixels.height * portraitAspect), pagePixels.height);
}

int WebPlatform::run(Application& application)
{
    application_ = &application;
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    view_ = SdlGLView::create("Rolvena", Size(static_cast<float>(cssWidth), static_cast<float>(cssHeight)));
    if (!view_) return 1;
    const Size page = view_->getDrawableSize();
    const Size frame = launchFrameSize(page, options_.portraitAspect);
    view_->setFrameSize(frame.width, frame.height);
    view_->setDrawableSize(page.width, page.height);
    log(LogPriority::Info, kTag, "page %.0fx%.0f pixels (device pixel ratio %.2f), frame %.0fx%.0f", page.width,
        page.height, emscripten_get_device_pixel_ratio(), frame.width, frame.height);
    // The browser's check of its picture decoder, in a task of its own; it answers meanwhile.
    later([this] {
        BrowserPictures::install([this] {
            if (!awaitingDecodes_) return;
            awaitingDecodes_ = false;
            uploadFirstFrameTextures();
        });
    });
    later([this] { openRenderer(); });
    return 0;
}

void WebPlatform::later(std::function<void()> step)
{
    const Task run = [](void* held) {
        const std::unique_ptr<std::function<void()>> step(static_cast<std::function<void()>*>(held));
        (*step)();
    };
    jsPostTask(reinterpret_cast<intptr_t>(run), new std::function<void()>(std::move(step)));
}

// Its shaders compile here, in a task before the application's own.
void WebPlatform::openRenderer()
{
    Director& director = *Director::getInstance();
    director.setOpenGLView(view_.get());
    backend_ = std::make_unique<Gles2RenderBackend>(view_.get());
    director.setRenderBackend(backend_.get());
    later([this] { launch(); });
}

void WebPlatform::launch()
{
    launchParts_ = application_->launchParts();
    nextLaunchPart_ = 0;
    launchPart();
}

void WebPlatform::launchPart()
{
    if (nextLaunchPart_ < launchParts_.size() && !launchParts_[nextLaunchPart_++]()) {
        launchParts_.clear();
        log(LogPriority::Error, kTag, "the application did not launch");
        if (options_.onLaunchFailed) options_.onLaunchFailed();
        return;
    }
    if (nextLaunchPart_ < launchParts_.size()) {
        later([this] { launchPart(); });
        return;
    }
    // In the last part's task, as when the launch was one: the page hears of it with the scene.
    launchParts_.clear();
    if (options_.onLaunched) options_.onLaunched();
    later([this] { uploadFirstFrameTextures(); });
}

void WebPlatform::uploadFirstFrameTextures()
{
    // The first frame's list, drawn nowhere: only which textures it draws matters here.
    Director& director = *Director::getInstance();
    Renderer list;
    list.beginFrame(director.getWinSize());
    if (Scene* scene = director.getRunningScene()) scene->visit(&list, Mat4::identity());
    list.endFrame();
    switch (backend_->uploadOneOf(list)) {
    case Gles2RenderBackend::Readying::Uploaded: later([this] { uploadFirstFrameTextures(); }); return;
    case Gles2RenderBackend::Readying::Waiting: awaitingDecodes_ = true; return;  // the decoder calls back
    case Gles2RenderBackend::Readying::Done: startFrames(); return;
    }
}

void WebPlatform::startFrames()
{
    // The page may have turned or resized while the game launched: the view takes its size now.
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    view_->handleEvent(resized);
    SdlFrameLoop::Hooks hooks;
    hooks.maxFrames = options_.maxFrames;
    hooks.beforeFrame = options_.beforeFrame;
    hooks.afterFrame = options_.afterFrame;
    if (!options_.screenshotPath.empty()) {
        hooks.beforeFinalFrame = [this] {
            view_->runBeforeNextSwap([this] { screenshotWritten_ = backend_->captureFrame(options_.screenshotPath); });
        };
    }
    loop_ = std::make_unique<SdlFrameLoop>(*application_, *view_, std::move(hooks));
    SDL_SetEventFilter(&WebPlatform::filterEvent, this);
    emscripten_set_visibilitychange_callback(this, true,
                                             [](int, const EmscriptenVisibilityChangeEvent* event, void* self) {
                                                 static_cast<WebPlatform*>(self)->onVisibility(event->hidden != 0);
                                                 return EM_FALSE;
                                             });
    emscripten_set_main_loop_arg(&WebPlatform::frame, this, kBrowserPacedFrames, false);
}

void WebPlatform::frame(void* platform)
{
    static_cast<WebPlatform*>(platform)->runTurn();
}

void WebPlatform::runTurn()
{
    switch (loop_->turn()) {
    case SdlFrameLoop::Turn::Updated:
    case SdlFrameLoop::Turn::Early:
    case SdlFrameLoop::Turn::Stopped: return;
    case SdlFrameLoop::Turn::Quit:
        if (options_.mayQuit && !options_.mayQuit()) {
            log(LogPriority::Info, kTag, "the game asked to quit: a page stays open");
            Director::getInstance()->clearEnding();
            return;
        }
        emscripten_cancel_main_loop();
        return;
    case SdlFrameLoop::Turn::Finished:
        emscripten_cancel_main_loop();
        if (options_.onFinished) options_.onFinished(screenshotWritten_);
        return;
    }
}

// Between animation frames, so nothing reacts in the middle of one. A hidden page gets no more
// frames, so the life cycle cannot wait for the next turn.
void WebPlatform::onVisibility(bool hidden)
{
    loop_->setBackground(hidden);
    if (hidden && options_.afterBackground) options_.afterBackground();
}

bool WebPlatform::isLifeCycleWindowEvent(uint8_t windowEvent)
{
    switch (windowEvent) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: return true;
    default: return false;
    }
}

// Decides only which events go on; the view turns them into touches at the next turn.
int WebPlatform::filterEvent(void* platform, SDL_Event* rawEvent)
{
    auto* self = static_cast<WebPlatform*>(platform);
    const SDL_Event& event = *rawEvent;
    switch (event.type) {
    case SDL_WINDOWEVENT: return isLifeCycleWindowEvent(event.window.event) ? 0 : 1;
    case SDL_FINGERDOWN:
        if (self->heldFinger_ >= 0) return 0;
        self->heldFinger_ = event.tfinger.fingerId;
        return 1;
    case SDL_FINGERMOTION: return event.tfinger.fingerId == self->heldFinger_ ? 1 : 0;
    case SDL_FINGERUP:
        if (event.tfinger.fingerId != self->heldFinger_) return 0;
        self->heldFinger_ = -1;
        return 1;
    default: return 1;
    }
}

}  // namespace engine
