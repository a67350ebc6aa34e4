#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/gles2/Gles2DriverProfile.h"

namespace engine {

class GLView;
class Gles2Programs;

/// What the backend did, for benchmarks: per-frame figures are reset by each execute().
struct Gles2Counters {
    int drawCalls = 0;              // last frame
    double blendedPixels = 0.0;     // last frame: pixels rasterised with blending on, clipped to the viewport
    double opaquePixels = 0.0;      // last frame: pixels rasterised with blending off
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
    /// Draws as it would for another driver (tests of every profile on one machine).
    Gles2RenderBackend(GLView* view, const Gles2DriverProfile& profile);
    ~Gles2RenderBackend() override;
    Gles2RenderBackend(const Gles2RenderBackend&) = delete;
    Gles2RenderBackend& operator=(const Gles2RenderBackend&) = delete;

    /// A quiet slate beside the game's picture (the picture is cleared to black). RGB, 0-255.
    static constexpr unsigned char kBackdropRgb[3] = {22, 26, 38};

    void execute(const Renderer& frame) override;
    RenderCapabilities getCapabilities() const override
    {
        return {.drawsPixels = true, .cutsToScreen = true, .cutsUnderCover = true};
    }
    /// Reads the viewport back (call after execute, before the buffers are swapped) and writes an
    /// opaque PNG, top row first. False, with one log line, when the file cannot be written.
    bool captureFrame(const std::string& path) override;
    int getDrawCallsLastFrame() const override { return drawCalls_; }
    int getVerticesLastFrame() const override { return vertices_; }
    const Gles2Counters& getCounters() const { return counters_; }
    /// Pixels of the viewport, the unit "screens" of blended area are counted in.
    double getViewportPixels() const;
    /// Where design point (x, y) lands in whole pixels: origin + (x, y) * scale. False before the
    /// view has a design size.
    bool getPixelGrid(Vec2& origin, Vec2& scale) const;
    /// What the backend does for the driver it draws with.
    const Gles2DriverProfile& getDriverProfile() const { return profile_; }
    /// The texture as the GPU holds it (uploaded first when it is not there), read through a
    /// framebuffer: RGBA, `width` x `height`, rows in the order they were uploaded. False when it
    /// cannot be read. For tests that hold a frame against a plain drawing of it.
    bool readTexture(const Texture2D& texture, int& width, int& height, std::vector<uint8_t>& rgba);
    enum class Readying {
        Uploaded,  // one texture decoded, or uploaded once decoded
        Waiting,   // each one left is being decoded in the background: call again once one is done
        Done,      // none left (or none that could be uploaded)
    };
    /// Readies one texture that `frame` draws and the GPU does not hold yet, starting the
    /// background decode of every one that has one. A page calls it in tasks of their own before
    /// the first frame, so that no single task decodes every atlas of the screen.
    Readying uploadOneOf(const Renderer& frame);

private:
    struct BoundState;
    void prepareFrame(const Renderer& frame);
    void clearBackdrop();
    void drawQuads(const Renderer& frame, const DrawItem& item);
    void runCustom(const Renderer& frame, const DrawItem& item);
    void drawPrimitives(const Renderer& frame, const DrawItem& item);
    void restoreState();
    bool bindTexture(const DrawItem& item);
    void bindProgram(const DrawItem& item);
    /// The arrays at the batch's quads.
    void setVertexPointers(uint32_t firstQuad);
    void countPixels(const Renderer& frame, const DrawItem& item, bool blended);
    /// A texture's copy on the GPU: the GL texture, what it costs, when it was last drawn.
    struct GpuTexture {
        uint32_t handle = 0;
        class Texture2D* texture = nullptr;  // not owned: its destructor tells the backend (deleteTexture)
        uint64_t bytes = 0;
        uint64_t lastDrawn = 0;  // frame number
    };
    /// Deletes the GL texture of `copy` and stops counting it (the caller forgets the entry).
    void dropCopy(const GpuTexture& copy);
    void evictUnused();
    /// Uploads one texture kept resident that is decoded but not on the GPU yet, and marks those
    /// that are as drawn, so they are not evicted.
    void uploadAhead();
    bool holds(const class Texture2D& texture) const;
    uint32_t uploadTexture(const class Texture2D& texture);
    void createPrimeTarget();
    void primeTexture(uint32_t handle);
    /// A texture decoded in the background: uploaded once it is ready, its decode started if not.
    uint32_t uploadDecoded(class Texture2D& texture, Texture2D::BackgroundDecode& decode);
    /// The texture's GPU copy (made when it has none), bound, with the backend's sampling.
    GpuTexture& bindCopy(class Texture2D& texture);
    /// The copy now holds the texture's whole picture.
    void countUpload(const class Texture2D& texture, GpuTexture& copy);
    /// Copies a texture's pending regions into its GPU copy `handle`.
    void uploadRegions(class Texture2D& texture, uint32_t handle);
    /// Texture2D's deleter: the texture of `textureId` is going, its copy with it.
    static void deleteTexture(uint32_t textureId);
    /// glTexSubImage2D of RGBA rows, turned blue-first on the way when the textures are.
    void uploadRows(int x, int y, int width, int height, const uint8_t* rgba);

    GLView* view_;
    Gles2DriverProfile profile_;  // before programs_, which it shapes
    std::unique_ptr<Gles2Programs> programs_;
    uint32_t vertexBuffer_ = 0;
    uint32_t indexBuffer_ = 0;
    uint32_t primitiveBuffer_ = 0;  // the points of primitive commands
    uint32_t primeTarget_ = 0;      // primeTexture's one pixel, its framebuffer and program
    uint32_t primeFramebuffer_ = 0;
    uint32_t primeProgram_ = 0;
    bool primeReady_ = false;  // its program linked
    bool programsSettled_ = false;
    // Texture2D::getId() (never reused) -> its copy on the GPU.
    std::unordered_map<uint32_t, GpuTexture> textures_;
    uint64_t frameNumber_ = 0;
    Gles2Counters counters_;
    std::unique_ptr<BoundState> bound_;
    int drawCalls_ = 0;
    int vertices_ = 0;
    std::vector<uint8_t> rowScratch_;  // a band of rows turned blue-first; small, kept for its capacity
};

}  // namespace engine
