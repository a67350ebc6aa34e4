#pragma once

#include "engine/render/Renderer.h"

namespace engine {

/// Draws nothing; counts what a GPU backend would draw (one draw call per batch).
class NullRenderBackend : public RenderBackend {
public:
    void execute(const Renderer& frame) override;
    RenderCapabilities getCapabilities() const override { return {}; }
    bool captureFrame(const std::string&) override { return false; }
    int getDrawCallsLastFrame() const override { return drawCalls_; }
    int getVerticesLastFrame() const override { return vertices_; }
    uint64_t getFramesExecuted() const { return frames_; }

private:
    int drawCalls_ = 0;
    int vertices_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace engine
