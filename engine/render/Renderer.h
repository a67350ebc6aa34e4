#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/render/DrawList.h"
#include "engine/render/GLProgram.h"

namespace engine {

/// What a backend asks of the renderer.
struct RenderCapabilities {
    /// It draws pixels: labels render their text, pictures are decoded.
    bool drawsPixels = false;
    /// Quads that reach past the screen are cut to it (ScreenCut.h).
    bool cutsToScreen = false;
    /// What opaque quads cover from the bottom edge up is left out (CoverCut.h).
    bool cutsUnderCover = false;
};

class RenderBackend;

/// Collects a frame's draw list while the scene is visited, then runs its passes: the cut to the
/// screen (ScreenCut.h), the cut under opaque cover where the backend asks for it (CoverCut.h),
/// and the batching into draw calls (Batching.h); the backend draws the result.
class Renderer {
public:
    void setBackend(RenderBackend* backend) { backend_ = backend; }  // not owned
    RenderBackend* getBackend() const { return backend_; }

    void beginFrame(const Size& designSize);
    /// `corners` are bottom-left, bottom-right, top-left, top-right, in design points.
    void addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Vertex corners[4]);
    /// The same quad from a node: `corners` in node space, put through `transform`, in one
    /// premultiplied `color`; `uv` per corner (nullptr without a texture). A null `program` is the
    /// built-in one for textured or plain coloured quads.
    /// Inline: every sprite, label and particle comes through here each frame.
    void addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Mat4& transform,
                 const Vec2 corners[4], const Color4B& color, const Vec2* uv)
    {
        Vertex quad[4];
        for (int i = 0; i < 4; ++i) {
            const Vec2 p = transform.apply(corners[i]);
            quad[i] = Vertex{p.x, p.y, color, uv ? uv[i].x : 0.0f, uv ? uv[i].y : 0.0f};
        }
        addQuad(texture, program ? program : defaultProgram(texture != nullptr), blend, quad);
    }
    void addCustom(CustomCommand command);
    void addPrimitives(PrimitiveCommand command);
    /// Runs the passes and hands the list to the backend.
    void endFrame();

    /// True when the backend draws pixels (labels render their text only then).
    bool wantsPixels() const;

    const DrawList& getDrawList() const { return list_; }
    const std::vector<DrawItem>& getDrawItems() const { return list_.items; }
    const std::vector<Vertex>& getVertices() const { return list_.vertices; }
    const std::vector<CustomCommand>& getCustomCommands() const { return list_.customs; }
    const std::vector<PrimitiveCommand>& getPrimitiveCommands() const { return list_.primitives; }
    const Mat4& getProjection() const { return projection_; }
    std::size_t getBatchCount() const { return list_.items.size(); }
    std::size_t getQuadCount() const { return list_.vertices.size() / 4; }

private:
    /// The built-in program for textured or plain coloured quads, looked up once: the lookup by
    /// name would build a string every draw.
    static GLProgram* defaultProgram(bool textured)
    {
        static GLProgram* const kTextured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
        static GLProgram* const kColoured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
        return textured ? kTextured : kColoured;
    }

    RenderBackend* backend_ = nullptr;
    Mat4 projection_;
    Size screen_;  // design points
    DrawList list_;
};

/// Executes a finished draw list. The null backend only counts; the GLES2 backend draws.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void execute(const Renderer& frame) = 0;
    virtual RenderCapabilities getCapabilities() const = 0;
    /// Writes the last drawn frame as PNG. The null backend answers false.
    virtual bool captureFrame(const std::string& path) = 0;
    virtual int getDrawCallsLastFrame() const = 0;
    virtual int getVerticesLastFrame() const = 0;
};

}  // namespace engine
