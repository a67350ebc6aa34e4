#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/MathTypes.h"
#include "engine/platform/Application.h"

namespace engine {

class Director;
class Gles2RenderBackend;
class SdlGLView;

/// Runs the application in a window: 60 fixed updates a second on the real-time clock, whatever
/// the display's refresh rate, drawing once per loop turn. Closing the window, SIGINT or SIGTERM
/// end the loop cleanly (settings flushed, audio closed, exit status 0).
class SdlPlatform : public PlatformLoop {
public:
    struct Options {
        std::string windowTitle = "Rolvena";
        Size frameSize;              // pixels; zero: a portrait frame that fits the display
        uint64_t maxFrames = 0;      // quit after this many updates; 0: until closed or Director::end()
        std::string screenshotPath;  // if set, the last frame is written there as PNG before quitting
        /// Called before and after every update with its number (autopilots, input recording).
        std::function<void(uint64_t frame)> beforeFrame;
        std::function<void(uint64_t frame)> afterFrame;
    };
    explicit SdlPlatform(Options options) : options_(std::move(options)) {}
    /// 0 on a clean quit; 1 when the window cannot open, the launch fails or the screenshot cannot
    /// be written.
    int run(Application& application) override;

private:
    bool runFrames(Application& application, SdlGLView& view, Gles2RenderBackend& backend);
    bool drawFinalFrame(Director& director, SdlGLView& view, Gles2RenderBackend& backend);
    void shutdown(Director& director);

    Options options_;
};

}  // namespace engine
