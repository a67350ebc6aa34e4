#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"

namespace engine {

/// A view with no window: a frame size and the input queues.
class HeadlessGLView : public GLView {
public:
    static HeadlessGLView* create(const std::string& name, const Size& frameSize);
};

/// Runs frames back to back with the fixed 1/60 s clock, no window, null drawing and sound.
/// SIGINT and SIGTERM end the loop after the frame in progress, with status 0.
class HeadlessPlatform : public PlatformLoop {
public:
    struct Options {
        Size frameSize{640.0f, 960.0f};
        uint64_t maxFrames = 0;  // 0: until Director::end()
        /// Called before every frame with its number (scripted input, autopilots).
        std::function<void(uint64_t frame)> beforeFrame;
        /// Called after every frame.
        std::function<void(uint64_t frame)> afterFrame;
    };
    explicit HeadlessPlatform(Options options) : options_(std::move(options)) {}
    int run(Application& application) override;

private:
    Options options_;
};

}  // namespace engine
