#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

class GLView;
class Gles2Programs;

/// What the backend did, for benchmarks: per-frame figures are reset by each execute().
struct Gles2Counters {
    int drawCalls = 0;              // last frame
    double blendedPixels = 0.0;     // last frame: pixels rasterised with blending on, clipped to the viewport
    double opaquePixels = 0.0;      // last frame: pixels rasterised with blending off
    double twoTexturePixels = 0.0;  // last frame: of both, those of a pass of two pictures (a cross-fade)
    uint64_t uploadedBytes = 0;     // since the backend started
    uint64_t liveTextureBytes = 0;  // GPU memory of the textures it holds now
    uint64_t peakTextureBytes = 0;  // the most liveTextureBytes has been
};

/// Draws the Renderer's list with OpenGL ES 2.0: all quads of a frame in one stream buffer, one
/// glDrawElements per batch, custom and primitive commands in between. Needs a current GL context for its whole
/// life; create it after the context and destroy it before.
class Gles2RenderBackend : public RenderBackend {
public:
    /// `view` gives the letterbox viewport (not owned; it must outlive the backend).
    explicit Gles2RenderBackend(GLView* view);
    ~Gles2RenderBackend() override;
    Gles2RenderBackend(const Gles2RenderBackend&) = delete;
    Gles2RenderBackend& operator=(const Gles2RenderBackend&) = delete;

    /// A quiet slate beside the game's picture (the picture is cleared to the frame's clear colour). RGB, 0-255.
    static constexpr unsigned char kBackdropRgb[3] = {22, 26, 38};

    void execute(const Renderer& frame) override;
    bool wantsPixels() const override { return true; }
    /// Reads the viewport back (call after execute, before the buffers are swapped) and writes an
    /// opaque PNG, top row first. False, with one log line, when the file cannot be written.
    bool captureFrame(const std::string& path) override;
    int getDrawCallsLastFrame() const override { return drawCalls_; }
    int getVerticesLastFrame() const override { return vertices_; }
    const Gles2Counters& getCounters() const { return counters_; }
    /// Pixels of the viewport, the unit "screens" of blended area are counted in.
    double getViewportPixels() const;
    bool getPixelGrid(Vec2& origin, Vec2& scale) const override;
    /// One pass of two samples on GPUs; two passes of one under Mesa's llvmpipe, whose fast span
    /// path takes one texture only (a cross-fade frame: 5 ms rather than 8 at 640 x 960).
    bool drawsPairsInOnePass() const override { return pairsInOnePass_; }
    /// For tests of either way on one driver.
    void setDrawsPairsInOnePass(bool one) { pairsInOnePass_ = one; }
    /// Textures go up blue-first where that is the driver's fast way (llvmpipe, like its window).
    bool uploadsBlueFirst() const { return blueFirst_; }
    /// The texture as the GPU holds it (uploaded first when it is not there), read through a
    /// framebuffer: RGBA, `width` x `height`, rows in the order they were uploaded. False when it
    /// cannot be read. For tests that hold a frame against a plain drawing of it.
    bool readTexture(const Texture2D& texture, int& width, int& height, std::vector<uint8_t>& rgba);

private:
    struct BoundState;
    /// A cross-fade's first frame would wait for the driver to build the two-picture program for
    /// each blend and filter it is drawn with (Mesa's software rasteriser: a frame's time, in the
    /// middle of a ride): drawn once in each, clipped to nothing, on an early frame instead.
    void primeCrossFadeProgram();
    void prepareFrame(const Renderer& frame);
    void clearBackdrop(const Color4B& picture);
    void drawQuads(const Renderer& frame, const DrawItem& item);
    void runCustom(const Renderer& frame, const DrawItem& item);
    void drawPrimitives(const Renderer& frame, const DrawItem& item);
    void restoreState();
    bool bindTexture(const DrawItem& item);
    /// The picture of a fused pair that goes over the batch's own, on texture unit 1.
    bool bindOverTexture(const DrawItem& item);
    /// Nearest sampling for a pixel-exact batch, linear otherwise, on the bound texture.
    void setFilter(uint32_t handle, bool nearest);
    void bindProgram(const DrawItem& item);
    /// The arrays at the batch's quads; the over picture's colour and coordinates at its own quads.
    void setVertexPointers(uint32_t firstQuad, uint32_t overQuad);
    void countPixels(const Renderer& frame, const DrawItem& item, bool blended);
    void trackTexture(uint32_t handle, uint64_t bytes);
    void forgetTexture(uint32_t handle);
    void evictUnused();
    /// Uploads one texture kept resident that is decoded but not on the GPU yet, and marks those
    /// that are as drawn, so they are not evicted.
    void uploadAhead();
    bool holds(const class Texture2D& texture) const;
    uint32_t uploadTexture(const class Texture2D& texture);
    /// Copies a texture's pending regions into its GPU copy.
    void uploadRegions(class Texture2D& texture);
    static void deleteTexture(uint32_t handle);
    /// glTexSubImage2D of RGBA rows, turned blue-first on the way when the textures are.
    void uploadRows(int x, int y, int width, int height, const uint8_t* rgba);

    GLView* view_;
    std::unique_ptr<Gles2Programs> programs_;
    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    // GL texture name -> the texture holding it (entries leave through the texture's deleter), so a
    // handle left on a texture by an earlier context is never taken for ours.
    std::unordered_map<uint32_t, const class Texture2D*> textures_;
    std::unordered_map<uint32_t, uint64_t> textureBytes_;  // GL texture name -> bytes on the GPU
    std::unordered_map<uint32_t, uint64_t> lastDrawn_;     // GL texture name -> frame number
    std::unordered_map<uint32_t, bool> nearest_;           // GL texture name -> its filter is GL_NEAREST
    uint64_t frameNumber_ = 0;
    Gles2Counters counters_;
    std::unique_ptr<BoundState> bound_;
    int drawCalls_ = 0;
    int vertices_ = 0;
    bool pairsInOnePass_ = true;
    bool blueFirst_ = false;
    std::vector<uint8_t> rowScratch_;  // a band of rows turned blue-first; small, kept for its capacity
};

}  // namespace engine
