/*
 * Drives the Director frame by frame without a window: run supplies a view if none is set, insists
 * on a render backend and launches the application before it loops.
 */
#include "engine/platform/backends/headless/HeadlessPlatform.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/QuitSignals.h"
#include "engine/render/Renderer.h"
#include "engine/storage/UserDefault.h"

namespace engine {

HeadlessGLView* HeadlessGLView::create(const std::string& name, const Size& frameSize)
{
    auto* view = new HeadlessGLView();
    view->name_ = name;
    view->setFrameSize(frameSize.width, frameSize.height);
    view->autorelease();
    return view;
}

int HeadlessPlatform::run(Application& application)
{
    // Lives until run returns, so every exit path restores the previous signal handlers.
    QuitSignals signals;
    Director* director = Director::getInstance();
    // A view set beforehand is kept, and options_.frameSize then has no effect.
    if (!director->getOpenGLView()) director->setOpenGLView(HeadlessGLView::create("rolvena", options_.frameSize));
    if (!director->getRenderer()->getBackend()) {
        log(LogPriority::Error, "HeadlessPlatform", "no render backend: the app picks one before it runs");
        return 1;
    }
    if (!application.applicationDidFinishLaunching()) return 1;
    for (uint64_t frame = 0; options_.maxFrames == 0 || frame < options_.maxFrames; ++frame) {
        if (options_.beforeFrame) options_.beforeFrame(frame);
        director->mainLoop();
        if (options_.afterFrame) options_.afterFrame(frame);
        UserDefault::retryPendingWrites();  // what a busy or failing file kept waiting
        // Tested after the frame, so a signal during launch still lets one frame run.
        if (director->isEnding() || QuitSignals::requested()) break;
    }
    return 0;
}

}  // namespace engine
