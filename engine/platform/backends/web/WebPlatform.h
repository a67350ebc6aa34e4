#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"
#include "engine/platform/Application.h"

namespace engine {

class Gles2RenderBackend;
class SdlFrameLoop;
class SdlGLView;
}  // namespace engine
union SDL_Event;
namespace engine {

/// Runs the application in a browser page: an SdlGLView on the page's canvas (WebGL), the same
/// frame turns as the desktop loop, driven by the browser's animation frames. run() opens the view
/// and returns; the launch goes on in steps, each a task of its own (the renderer and its shaders,
/// each part of the application's launch, the upload of each texture the first frame draws), so
/// that the page keeps answering and painting between them, and the frames go on after main has
/// returned.
///
/// The browser, not SDL's window events, says what is background: the page being hidden. Focus
/// changes (the address bar, another window beside the browser) leave the game running. Only the
/// first finger down is a touch; further fingers are ignored until it lifts.
class WebPlatform : public PlatformLoop {
public:
    struct Options {
        float portraitAspect = 2.0f / 3.0f;  // width over height, for a page launched in landscape
        uint64_t maxFrames = 0;              // stop after this many updates; 0: never
        std::string screenshotPath;          // with maxFrames: the last frame is written there as PNG
        std::function<void(uint64_t frame)> beforeFrame;
        std::function<void(uint64_t frame)> afterFrame;
        /// Called after the application has gone to the background (persist what must survive).
        std::function<void()> afterBackground;
        /// Called once the loop has stopped at maxFrames, with whether the screenshot was written.
        std::function<void(bool screenshotWritten)> onFinished;
        /// Asked when the game ends itself (Director::end()); false keeps it running: a page
        /// cannot close, its player leaves it. Unset: every end stops the frames.
        std::function<bool()> mayQuit;
        /// Called once the application has launched, before its first frame.
        std::function<void()> onLaunched;
        /// Called when the application did not launch (after run() has returned 0).
        std::function<void()> onLaunchFailed;
    };

    explicit WebPlatform(Options options);
    ~WebPlatform() override;

    /// 1 when the canvas has no WebGL; else 0, with the launch scheduled.
    int run(Application& application) override;

    /// Runs `step` in a task of its own, once the browser has had its turn (input, painting).
    static void later(std::function<void()> step);

    /// The frame size the game is launched with: the page in portrait as it is, a landscape page
    /// as the largest portrait frame of `portraitAspect` that fits its height.
    static Size launchFrameSize(const Size& pagePixels, float portraitAspect);

private:
    void openRenderer();
    void launch();
    /// The application's next launch part, then this again in a later task.
    void launchPart();
    /// One texture the first frame draws uploaded, then this again in a later task (or once the
    /// browser has decoded one); the frames start once the GPU holds them all.
    void uploadFirstFrameTextures();
    void startFrames();
    static void frame(void* platform);
    void runTurn();
    void onVisibility(bool hidden);
    static bool isLifeCycleWindowEvent(uint8_t windowEvent);
    static int filterEvent(void* platform, union SDL_Event* event);  // an SDL_EventFilter

    Options options_;
    Application* application_ = nullptr;
    std::vector<Application::LaunchPart> launchParts_;
    std::size_t nextLaunchPart_ = 0;
    RefPtr<SdlGLView> view_;
    std::unique_ptr<Gles2RenderBackend> backend_;
    std::unique_ptr<SdlFrameLoop> loop_;
    int64_t heldFinger_ = -1;  // the one finger that is the touch, -1 while none is down
    bool screenshotWritten_ = false;
    bool awaitingDecodes_ = false;  // the first frame waits for pictures the browser decodes
};

}  // namespace engine
