#include "engine/render/backends/null/NullRenderBackend.h"

namespace engine {

void NullRenderBackend::execute(const Renderer& frame)
{
    // A GPU backend issues one draw call per batch and one per custom or primitive command.
    drawCalls_ = static_cast<int>(frame.getBatchCount());
    vertices_ = static_cast<int>(frame.getVertices().size());
    ++frames_;
}

}  // namespace engine
