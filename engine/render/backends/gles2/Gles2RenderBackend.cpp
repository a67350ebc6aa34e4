#include "engine/render/backends/gles2/Gles2RenderBackend.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <stb_image_write.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/gles2/Gles2DriverProfile.h"
#include "engine/render/backends/gles2/Gles2Programs.h"

namespace engine {

namespace {
constexpr GLuint kPrimeCorner = 0;  // the priming program's one attribute, bound before its link
constexpr const char* kTag = "Gles2RenderBackend";
constexpr int kVerticesPerQuad = 4;
constexpr int kIndicesPerQuad = 6;
// 16-bit indices address 65536 vertices: longer batches are drawn in pieces of this many quads.
constexpr uint32_t kMaxQuadsPerDraw = 16384;
// Stands for "not known". Zero would not do, since it is a real binding: untextured quads bind
// texture 0.
constexpr GLuint kUnbound = std::numeric_limits<GLuint>::max();
constexpr uint8_t kOpaque = 255;
// A texture that reloads from its file leaves the GPU once it has not been drawn for this long
// (the title's atlas during a ride, the road pieces of a difficulty left behind).
constexpr uint64_t kEvictAfterFrames = 180;
constexpr uint64_t kEvictCheckFrames = 30;

// The one backend whose context owns the GPU copies of textures (Texture2D's deleter is a plain function).
Gles2RenderBackend* gActiveBackend = nullptr;

std::vector<GLushort> quadIndices()
{
    // Corners come bottom-left, bottom-right, top-left, top-right: two triangles sharing 1-2.
    std::vector<GLushort> indices(static_cast<std::size_t>(kMaxQuadsPerDraw) * kIndicesPerQuad);
    for (uint32_t quad = 0; quad < kMaxQuadsPerDraw; ++quad) {
        // The last quad, 16383, has base 65532 and so reaches index 65535, the highest a GLushort
        // holds. One more quad would wrap to 0.
        const auto base = static_cast<GLushort>(quad * kVerticesPerQuad);
        GLushort* out = &indices[static_cast<std::size_t>(quad) * kIndicesPerQuad];
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        out[3] = base + 2;
        out[4] = base + 1;
        out[5] = base + 3;
    }
    return indices;
}

// Blending off is asked for with the factors that blending would reduce to anyway.
bool blendsOff(const BlendFunc& blend)
{
    return blend == BlendFunc::DISABLED;
}

/// Screen area of a quad clipped to the design rectangle, in design points squared. Quads are
/// parallelograms (a node's corners through an affine transform): the clipped share is taken
/// from their bounding box, exact for the axis-aligned quads that make up nearly all of a frame.
double clippedArea(const Vertex* q, const Size& design)
{
    // Half the cross product of the two diagonals is the area of the parallelogram. For corners
    // (-5,0), (5,0), (-5,20), (5,20) the diagonals are (10,20) and (-10,20), the cross product is
    // 400 and the area 200. Clipping at x = 0 leaves 5 by 20 of the 10 by 20 box, so the result is
    // 200 * 100 / 200 = 100.
    const double cross = (static_cast<double>(q[3].x) - q[0].x) * (static_cast<double>(q[2].y) - q[1].y) -
                         (static_cast<double>(q[3].y) - q[0].y) * (static_cast<double>(q[2].x) - q[1].x);
    const double area = 0.5 * std::fabs(cross);
    // A collapsed quad covers nothing; returning here also avoids a needless division by an empty
    // box.
    if (area <= 0.0) return 0.0;
    float minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
    for (int i = 1; i < kVerticesPerQuad; ++i) {
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    const double boxArea = (static_cast<double>(maxX) - minX) * (static_cast<double>(maxY) - minY);
    const double seenW = std::min<double>(maxX, design.width) - std::max(minX, 0.0f);
    const double seenH = std::min<double>(maxY, design.height) - std::max(minY, 0.0f);
    // A negative extent means the quad lies wholly outside on that axis. Both are tested before
    // multiplying, since two negatives would give a positive area.
    if (seenW <= 0.0 || seenH <= 0.0 || boxArea <= 0.0) return 0.0;
    return area * (seenW * seenH) / boxArea;
}

// Red and blue swapped, four bytes a pixel. Every upload goes through it under llvmpipe: two
// pixels at a time in a word where the bytes lie little-endian (three times as fast).
void copyBlueFirst(const uint8_t* rgba, std::size_t pixels, uint8_t* out)
{
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kGreenAlpha = 0xFF00FF00FF00FF00ull;
        constexpr uint64_t kLowByte = 0x000000FF000000FFull;  // red in, blue out
        for (; i + 2 <= pixels; i += 2) {
            uint64_t two = 0;
            std::memcpy(&two, rgba + i * 4, sizeof two);
            two = (two & kGreenAlpha) | ((two >> 16) & kLowByte) | ((two & kLowByte) << 16);
            std::memcpy(out + i * 4, &two, sizeof two);
        }
    }
    for (; i < pixels; ++i) {
        out[i * 4] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
}

GLProgram* defaultProgram(const DrawItem& item)
{
    return GLProgram::getBuiltin(item.texture ? GLProgram::SHADER_POSITION_TEXTURE_COLOR
                                              : GLProgram::SHADER_POSITION_COLOR);
}
}  // namespace

// What the GL context has bound right now, so a frame issues only the changes.
struct Gles2RenderBackend::BoundState {
    GLuint program = kUnbound;
    // Locations for the current draw; null when neither the item's program nor the default one
    // could be built, and drawQuads then skips the item.
    const Gles2Programs::Linked* linked = nullptr;
    GLuint texture = kUnbound;
    BlendFunc blend;
    // False until glBlendFunc has been issued, so the first blended batch sets the factors
    // whatever blend holds by default.
    bool blendKnown = false;
    bool blending = true;
    uint32_t enabledAttributes = 0;  // bit per attribute location
};

Gles2RenderBackend::Gles2RenderBackend(GLView* view) : Gles2RenderBackend(view, Gles2DriverProfile::ofCurrentContext())
{
}

Gles2RenderBackend::Gles2RenderBackend(GLView* view, const Gles2DriverProfile& profile)
    : view_(view),
      profile_(profile),
      programs_(std::make_unique<Gles2Programs>(profile_.highpFragments)),
      bound_(std::make_unique<BoundState>())
{
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    vertexBuffer_ = buffers[0];
    indexBuffer_ = buffers[1];
    primitiveBuffer_ = buffers[2];
    const std::vector<GLushort> indices = quadIndices();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    // Sent ahead, asked about at their first draw: a first frame draws with all three, and a
    // browser's GPU process compiles them while the launch goes on.
    for (const char* name : {GLProgram::SHADER_POSITION_TEXTURE_COLOR, GLProgram::SHADER_POSITION_COLOR,
                             GLProgram::SHADER_POSITION_U_COLOR}) {
        programs_->prepare(GLProgram::getBuiltin(name));
    }
    gActiveBackend = this;
    Texture2D::setBackendDeleter(&Gles2RenderBackend::deleteTexture);
}

Gles2RenderBackend::~Gles2RenderBackend()
{
    // Textures outlive the context: they forget their copies, so a later backend uploads them again.
    for (const auto& [id, copy] : textures_) {
        copy.texture->forgetGpuCopy();
        glDeleteTextures(1, &copy.handle);
    }
    if (gActiveBackend == this) {
        gActiveBackend = nullptr;
        Texture2D::setBackendDeleter(nullptr);
    }
    GLuint buffers[3] = {vertexBuffer_, indexBuffer_, primitiveBuffer_};
    glDeleteBuffers(3, buffers);
    if (primeFramebuffer_ != 0) {
        glDeleteFramebuffers(1, &primeFramebuffer_);
        glDeleteTextures(1, &primeTarget_);
        glDeleteProgram(primeProgram_);
    }
}

void Gles2RenderBackend::execute(const Renderer& frame)
{
    drawCalls_ = 0;
    vertices_ = 0;
    counters_.blendedPixels = 0.0;
    counters_.opaquePixels = 0.0;
    prepareFrame(frame);
    for (const DrawItem& item : frame.getDrawItems()) {
        switch (item.kind) {
        case DrawItem::Kind::Quads: drawQuads(frame, item); break;
        case DrawItem::Kind::Custom: runCustom(frame, item); break;
        case DrawItem::Kind::Primitives: drawPrimitives(frame, item); break;
        }
    }
    counters_.drawCalls = drawCalls_;
    uploadAhead();
    ++frameNumber_;
    if (frameNumber_ % kEvictCheckFrames == 0) evictUnused();
}

bool Gles2RenderBackend::getPixelGrid(Vec2& origin, Vec2& scale) const
{
    const Rect viewport = view_->getViewportRect();
    const Size design = view_->getDesignResolutionSize();
    if (design.width <= 0.0f || design.height <= 0.0f) return false;
    // As restoreState hands them to glViewport: whole pixels.
    origin = Vec2(std::trunc(viewport.origin.x), std::trunc(viewport.origin.y));
    scale = Vec2(std::trunc(viewport.size.width) / design.width, std::trunc(viewport.size.height) / design.height);
    return true;
}

double Gles2RenderBackend::getViewportPixels() const
{
    const Rect viewport = view_->getViewportRect();
    return static_cast<double>(viewport.size.width) * viewport.size.height;
}

// Adds the batch's visible area to one of the two pixel counters. Overlapping quads count in full,
// so the sum can exceed the viewport and shows overdraw. With a design of 640 x 360 and a viewport
// of 1280 x 720, one square point counts as 921600 / 230400 = 4 pixels.
void Gles2RenderBackend::countPixels(const Renderer& frame, const DrawItem& item, bool blended)
{
    const Size design = view_->getDesignResolutionSize();
    // Without a design size the scale below would divide by zero; the batch is still drawn, just
    // not counted.
    if (design.width <= 0.0f || design.height <= 0.0f) return;
    const Vertex* quad = frame.getVertices().data() + static_cast<std::size_t>(item.firstQuad) * kVerticesPerQuad;
    double points = 0.0;
    for (uint32_t i = 0; i < item.quadCount; ++i, quad += kVerticesPerQuad) points += clippedArea(quad, design);
    const double pixelsPerPoint = getViewportPixels() / (static_cast<double>(design.width) * design.height);
    (blended ? counters_.blendedPixels : counters_.opaquePixels) += points * pixelsPerPoint;
}

void Gles2RenderBackend::prepareFrame(const Renderer& frame)
{
    // Must come first: it binds vertexBuffer_, which the glBufferData below fills, and it lifts
    // any scissor or colour mask that would limit the clears.
    restoreState();
    clearBackdrop();
    const std::vector<Vertex>& vertices = frame.getVertices();
    // A fresh store each frame lets the driver hand out new memory instead of waiting for the last frame.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
}

void Gles2RenderBackend::clearBackdrop()
{
    // glClear ignores the viewport: the whole drawable takes the backdrop, then the picture its colour.
    constexpr float kChannel = 255.0f;
    glClearColor(kBackdropRgb[0] / kChannel, kBackdropRgb[1] / kChannel, kBackdropRgb[2] / kChannel, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Rect viewport = view_->getViewportRect();
    // Unlike the viewport, the scissor box does limit glClear, so the second clear leaves the bars
    // around the picture in the backdrop colour.
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(viewport.origin.x), static_cast<GLint>(viewport.origin.y),
              static_cast<GLsizei>(viewport.size.width), static_cast<GLsizei>(viewport.size.height));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Brings GL and bound_ back into agreement, at the start of a frame and after each custom command.
// Program, texture and blend factors are merely marked unknown, so the next quad batch sets them;
// the rest is set here directly.
void Gles2RenderBackend::restoreState()
{
    *bound_ = BoundState{};
    const Rect viewport = view_->getViewportRect();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(static_cast<GLint>(viewport.origin.x), static_cast<GLint>(viewport.origin.y),
               static_cast<GLsizei>(viewport.size.width), static_cast<GLsizei>(viewport.size.height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    bound_->blending = true;
    // The samplers are set to unit 0, so textures have to be bound there.
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // A custom command may leave arrays enabled with pointers of its own; our draws must not read them.
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    // With all arrays off, GL matches the zero enabledAttributes of the fresh BoundState, from
    // which setVertexPointers works out its changes.
    for (GLint location = 0; location < maxAttributes; ++location) glDisableVertexAttribArray(location);
}

void Gles2RenderBackend::drawQuads(const Renderer& frame, const DrawItem& item)
{
    // A texture without pixels or a missing program drops the batch before it reaches any counter.
    if (!bindTexture(item)) return;
    bindProgram(item);
    if (!bound_->linked) return;
    const bool blending = !blendsOff(item.blend);
    if (blending != bound_->blending) {
        if (blending) {
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        bound_->blending = blending;
    }
    // The factors are left alone while blending is off. GL keeps them through glDisable, so the
    // cached pair still holds when blending returns.
    if (blending && (!bound_->blendKnown || !(bound_->blend == item.blend))) {
        glBlendFunc(item.blend.src, item.blend.dst);
        bound_->blend = item.blend;
        bound_->blendKnown = true;
    }
    countPixels(frame, item, blending);
    // Sent for every batch, since the uniform belongs to the program and the batch may have
    // switched to another one.
    if (bound_->linked->mvp >= 0) glUniformMatrix4fv(bound_->linked->mvp, 1, GL_FALSE, frame.getProjection().m);
    // A batch of 20000 quads becomes two draws of 16384 and 3616 quads, and both start at index 0
    // because the vertex pointers move on by the quads already done. An empty batch draws nothing.
    for (uint32_t done = 0; done < item.quadCount; done += kMaxQuadsPerDraw) {
        const uint32_t count = std::min(kMaxQuadsPerDraw, item.quadCount - done);
        setVertexPointers(item.firstQuad + done);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * kIndicesPerQuad), GL_UNSIGNED_SHORT, nullptr);
        ++drawCalls_;
        vertices_ += static_cast<int>(count * kVerticesPerQuad);
    }
}

bool Gles2RenderBackend::bindTexture(const DrawItem& item)
{
    GLuint handle = 0;
    if (item.texture) {
        // uploadTexture may bind the texture itself. It then updates bound_->texture, so the
        // comparison below stays correct.
        handle = uploadTexture(*item.texture);
        if (handle == 0) return false;
    }
    if (handle != bound_->texture) {
        glBindTexture(GL_TEXTURE_2D, handle);
        bound_->texture = handle;
    }
    return true;
}

void Gles2RenderBackend::bindProgram(const DrawItem& item)
{
    const Gles2Programs::Linked* linked = item.program ? programs_->get(item.program) : nullptr;
    // Falls back to the built-in program that suits the item when it has none or its own failed. A
    // failed program costs little here, as get() returns at once on its flag.
    if (!linked) linked = programs_->get(defaultProgram(item));
    if (linked && linked->handle != bound_->program) {
        glUseProgram(linked->handle);
        bound_->program = linked->handle;
    }
    bound_->linked = linked;
}

void Gles2RenderBackend::setVertexPointers(uint32_t firstQuad)
{
    const Gles2Programs::Linked& linked = *bound_->linked;
    // Pointing the arrays at the batch's first quad lets every batch use indices from 0.
    const std::size_t base = static_cast<std::size_t>(firstQuad) * kVerticesPerQuad * sizeof(Vertex);
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset into that
    // buffer, not an address.
    const auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    uint32_t wanted = 0;
    if (linked.position >= 0) {
        glVertexAttribPointer(linked.position, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
        wanted |= 1u << linked.position;
    }
    if (linked.color >= 0) {
        // Normalised, so that a byte of 255 reaches the shader as 1.0.
        glVertexAttribPointer(linked.color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), at(offsetof(Vertex, color)));
        wanted |= 1u << linked.color;
    }
    if (linked.texCoord >= 0) {
        glVertexAttribPointer(linked.texCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
        wanted |= 1u << linked.texCoord;
    }
    // Bits that differ are the arrays to switch. With wanted 011 and enabled 101 the difference is
    // 110: location 1 is enabled, location 2 disabled, and location 0 stays on without a call.
    const uint32_t changed = wanted ^ bound_->enabledAttributes;
    for (GLuint location = 0; changed >> location; ++location) {
        if (!((changed >> location) & 1u)) continue;
        if ((wanted >> location) & 1u) {
            glEnableVertexAttribArray(location);
        } else {
            glDisableVertexAttribArray(location);
        }
    }
    bound_->enabledAttributes = wanted;
}

uint32_t Gles2RenderBackend::uploadTexture(const Texture2D& texture)
{
    // Telling the texture that it is on the GPU, and handing its regions over, is the backend's
    // business, hence the const_cast.
    auto& target = const_cast<Texture2D&>(texture);
    auto known = textures_.find(texture.getId());
    if (known != textures_.end() && !texture.isGpuCopyStale()) {
        if (!texture.getPendingRegions().empty()) uploadRegions(target, known->second.handle);
        known->second.lastDrawn = frameNumber_;
        return known->second.handle;
    }
    // A decoder of the platform's gives RGBA: under a driver that wants blue first, the CPU decodes.
    Texture2D::BackgroundDecode* decode = texture.getBackgroundDecode();
    if (decode && !profile_.blueFirstTextures) return uploadDecoded(target, *decode);
    const std::vector<uint8_t>& pixels = texture.loadPixels();
    if (pixels.empty()) return 0;

    GpuTexture& copy = bindCopy(target);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (profile_.blueFirstTextures) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, texture.getPixelsWide(), texture.getPixelsHigh(), 0, GL_BGRA_EXT,
                     GL_UNSIGNED_BYTE, nullptr);
        uploadRows(0, 0, texture.getPixelsWide(), texture.getPixelsHigh(), pixels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.getPixelsWide(), texture.getPixelsHigh(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
    }
    countUpload(texture, copy);
    target.pixelsUploaded();
    // Regions written before the pixels were decoded go over them.
    if (!texture.getPendingRegions().empty()) uploadRegions(target, copy.handle);
    return copy.handle;
}

uint32_t Gles2RenderBackend::uploadDecoded(Texture2D& texture, Texture2D::BackgroundDecode& decode)
{
    if (decode.stage() != Texture2D::BackgroundDecode::Stage::Ready) {
        decode.start();
        return 0;
    }
    GpuTexture& copy = bindCopy(texture);
    // Until its last band is up the copy is not drawn; the next call goes on with it.
    if (decode.upload() != Texture2D::BackgroundDecode::Upload::Whole) return 0;
    countUpload(texture, copy);
    texture.backgroundDecodeUploaded();
    if (!texture.getPendingRegions().empty()) uploadRegions(texture, copy.handle);
    return copy.handle;
}

Gles2RenderBackend::GpuTexture& Gles2RenderBackend::bindCopy(Texture2D& texture)
{
    auto known = textures_.find(texture.getId());
    if (known == textures_.end()) {
        GLuint handle = 0;
        glGenTextures(1, &handle);
        known = textures_.emplace(texture.getId(), GpuTexture{handle, &texture, 0, 0}).first;
    }
    GpuTexture& copy = known->second;
    glBindTexture(GL_TEXTURE_2D, copy.handle);
    bound_->texture = copy.handle;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return copy;
}

void Gles2RenderBackend::countUpload(const Texture2D& texture, GpuTexture& copy)
{
    const uint64_t bytes = static_cast<uint64_t>(texture.getPixelsWide()) * texture.getPixelsHigh() * 4;
    counters_.uploadedBytes += bytes;
    counters_.liveTextureBytes += bytes - copy.bytes;
    counters_.peakTextureBytes = std::max(counters_.peakTextureBytes, counters_.liveTextureBytes);
    copy.bytes = bytes;
    copy.lastDrawn = frameNumber_;
}

void Gles2RenderBackend::uploadRegions(Texture2D& texture, uint32_t handle)
{
    glBindTexture(GL_TEXTURE_2D, handle);
    bound_->texture = handle;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Texture2D::Region& region : texture.getPendingRegions()) {
        uploadRows(region.x, region.y, region.width, region.height, region.rgba.data());
        counters_.uploadedBytes += region.rgba.size();
    }
    texture.regionsUploaded();
}

void Gles2RenderBackend::uploadRows(int x, int y, int width, int height, const uint8_t* rgba)
{
    if (!profile_.blueFirstTextures) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return;
    }
    // In bands, so that no second copy of a whole atlas is ever made.
    constexpr int kBandRows = 32;
    const std::size_t rowPixels = static_cast<std::size_t>(width);
    rowScratch_.resize(rowPixels * 4 * static_cast<std::size_t>(std::min(height, kBandRows)));
    for (int row = 0; row < height; row += kBandRows) {
        const int rows = std::min(kBandRows, height - row);
        copyBlueFirst(rgba + static_cast<std::size_t>(row) * rowPixels * 4, rowPixels * static_cast<std::size_t>(rows),
                      rowScratch_.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, width, rows, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rowScratch_.data());
    }
}

bool Gles2RenderBackend::holds(const Texture2D& texture) const
{
    return textures_.count(texture.getId()) != 0 && !texture.isGpuCopyStale();
}

Gles2RenderBackend::Readying Gles2RenderBackend::uploadOneOf(const Renderer& frame)
{
    if (!programsSettled_) {
        // The programs' compiles were sent with the backend; asked about now, before the uploads,
        // a question waits for them alone, not for the pictures' copies too.
        createPrimeTarget();
        for (const char* name : {GLProgram::SHADER_POSITION_TEXTURE_COLOR, GLProgram::SHADER_POSITION_COLOR,
                                 GLProgram::SHADER_POSITION_U_COLOR}) {
            programs_->get(GLProgram::getBuiltin(name));
        }
        GLint linked = GL_FALSE;
        glGetProgramiv(primeProgram_, GL_LINK_STATUS, &linked);
        primeReady_ = linked == GL_TRUE;
        programsSettled_ = true;
        return Readying::Uploaded;
    }
    bool waiting = false;
    for (const DrawItem& item : frame.getDrawItems()) {
        if (item.kind != DrawItem::Kind::Quads || !item.texture || holds(*item.texture)) continue;
        if (Texture2D::BackgroundDecode* decode = item.texture->getBackgroundDecode();
            decode && !profile_.blueFirstTextures && decode->stage() != Texture2D::BackgroundDecode::Stage::Ready) {
            decode->start();
            // Refused on the spot: the texture's own source decodes it, below.
            if (item.texture->getBackgroundDecode()) {
                waiting = true;
                continue;
            }
        }
        // The decode in one call, the copy to the GPU in the next.
        if (!item.texture->pixelsReady()) {
            if (item.texture->loadPixels().empty()) continue;
            return Readying::Uploaded;
        }
        const bool inBands = item.texture->getBackgroundDecode() != nullptr;
        const GLuint handle = uploadTexture(*item.texture);
        if (handle == 0 && !inBands) continue;
        // A picture going up in bands is drawn from once its last band is.
        if (handle != 0) primeTexture(handle);
        // The GPU copies it now, not in the frame that first draws it.
        glFlush();
        return Readying::Uploaded;
    }
    return waiting ? Readying::Waiting : Readying::Done;
}

// One pixel drawn from the texture into a framebuffer of the backend's own: a driver that keeps an
// upload staged until the texture is first drawn from (ANGLE does) makes its copy now, while the
// launch goes on, not in the first frame the player sees. Nothing here asks the driver anything: a
// question would wait for the GPU to catch up, which is what this spares the first frame.
// primeTexture's program, asked nothing until its link is, and its one pixel.
void Gles2RenderBackend::createPrimeTarget()
{
    static const char* const kVertex =
        "attribute vec2 a_corner;\n"
        "void main() { gl_Position = vec4(a_corner, 0.0, 1.0); }\n";
    static const char* const kFragment =
        "precision mediump float;\n"
        "uniform sampler2D u_texture;\n"
        "void main() { gl_FragColor = texture2D(u_texture, vec2(0.5)); }\n";
    primeProgram_ = glCreateProgram();
    for (const auto& [type, source] :
         {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(primeProgram_, shader);
        glDeleteShader(shader);  // goes with the program
    }
    glBindAttribLocation(primeProgram_, kPrimeCorner, "a_corner");
    glLinkProgram(primeProgram_);
    glGenTextures(1, &primeTarget_);
    glBindTexture(GL_TEXTURE_2D, primeTarget_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &primeFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, primeFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, primeTarget_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Gles2RenderBackend::primeTexture(uint32_t handle)
{
    if (!primeReady_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, primeFramebuffer_);
    glViewport(0, 0, 1, 1);
    glDisable(GL_BLEND);
    glUseProgram(primeProgram_);
    static const float kPrimeCorners[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    glBindBuffer(GL_ARRAY_BUFFER, primitiveBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kPrimeCorners), kPrimeCorners, GL_STREAM_DRAW);
    glVertexAttribPointer(kPrimeCorner, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(kPrimeCorner);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, handle);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    restoreState();
}

void Gles2RenderBackend::uploadAhead()
{
    for (Texture2D* texture : Texture2D::keptResidentTextures()) {
        if (holds(*texture)) {
            textures_.at(texture->getId()).lastDrawn = frameNumber_;
            continue;
        }
        // Without a worker the decode happens here, still before the texture is needed.
        if (!texture->pixelsReady() && texture->decodesAhead()) {
            texture->prefetch();
            continue;
        }
        uploadTexture(*texture);
        // One a frame: a frame that uploads several atlases at once would stall.
        return;
    }
}

void Gles2RenderBackend::evictUnused()
{
    for (auto it = textures_.begin(); it != textures_.end();) {
        GpuTexture& copy = it->second;
        if (frameNumber_ - copy.lastDrawn <= kEvictAfterFrames || !copy.texture->hasPixelSource()) {
            ++it;
            continue;
        }
        // Gone from the GPU; the next draw reads the file again.
        copy.texture->forgetGpuCopy();
        dropCopy(copy);
        it = textures_.erase(it);
    }
}

void Gles2RenderBackend::dropCopy(const GpuTexture& copy)
{
    counters_.liveTextureBytes -= copy.bytes;
    // GL unbinds a deleted texture, and a new one may get its name.
    if (bound_->texture == copy.handle) bound_->texture = kUnbound;
    glDeleteTextures(1, &copy.handle);
}

void Gles2RenderBackend::deleteTexture(uint32_t textureId)
{
    if (!gActiveBackend) return;
    auto known = gActiveBackend->textures_.find(textureId);
    if (known == gActiveBackend->textures_.end()) return;
    gActiveBackend->dropCopy(known->second);
    gActiveBackend->textures_.erase(known);
}

void Gles2RenderBackend::runCustom(const Renderer& frame, const DrawItem& item)
{
    // at() throws std::out_of_range on a bad index.
    const CustomCommand& command = frame.getCustomCommands().at(item.customIndex);
    if (command.draw) command.draw(command.modelView);
    // The command may have changed any GL state. The frame's vertices are still in vertexBuffer_,
    // so rebinding it is enough for the batches that follow.
    restoreState();
}

void Gles2RenderBackend::drawPrimitives(const Renderer& frame, const DrawItem& item)
{
    static_assert(sizeof(Vec2) == 2 * sizeof(float), "points go to GL as they are");
    const PrimitiveCommand& command = frame.getPrimitiveCommands().at(item.customIndex);
    if (command.runs.empty()) return;
    const Gles2Programs::Linked* linked = programs_->get(GLProgram::getBuiltin(GLProgram::SHADER_POSITION_U_COLOR));
    if (!linked) return;
    glUseProgram(linked->handle);
    const Mat4 mvp = frame.getProjection() * command.modelView;
    glUniformMatrix4fv(linked->mvp, 1, GL_FALSE, mvp.m);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // A buffer of their own: WebGL draws from buffers only, and the quads' stream stays as it is.
    glBindBuffer(GL_ARRAY_BUFFER, primitiveBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(command.points.size() * sizeof(Vec2)), command.points.data(),
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(static_cast<GLuint>(linked->position));
    glVertexAttribPointer(static_cast<GLuint>(linked->position), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    for (const PrimitiveCommand::Run& run : command.runs) {
        glUniform4f(linked->uniformColor, run.color.r, run.color.g, run.color.b, run.color.a);
        const GLenum mode = run.mode == PrimitiveCommand::Mode::Lines       ? GL_LINES
                            : run.mode == PrimitiveCommand::Mode::Triangles ? GL_TRIANGLES
                                                                            : GL_POINTS;
        glDrawArrays(mode, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
        ++drawCalls_;
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        log(LogPriority::Error, kTag, "OpenGL error 0x%04X drawing the %s", error, command.what);
    }
    restoreState();
}

bool Gles2RenderBackend::readTexture(const Texture2D& texture, int& width, int& height, std::vector<uint8_t>& rgba)
{
    const GLuint handle = uploadTexture(texture);
    if (handle == 0) return false;
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width = texture.getPixelsWide();
    height = texture.getPixelsHigh();
    if (complete) {
        rgba.resize(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

bool Gles2RenderBackend::captureFrame(const std::string& path)
{
    const Rect viewport = view_->getViewportRect();
    const auto width = static_cast<int>(viewport.size.width);
    const auto height = static_cast<int>(viewport.size.height);
    if (width <= 0 || height <= 0) {
        log(LogPriority::Error, kTag, "capture %s: empty viewport", path.c_str());
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<std::size_t>(height));
    // Keeps GL from padding the rows, so that they match rowBytes exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(viewport.origin.x), static_cast<GLint>(viewport.origin.y), width, height, GL_RGBA,
                 GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row) {
        // GL returns the bottom row first. With a height of 3, output row 0 comes from row 2, row
        // 1 from row 1 and row 2 from row 0.
        const uint8_t* from = &bottomUp[static_cast<std::size_t>(height - 1 - row) * rowBytes];
        std::copy(from, from + rowBytes, &topDown[static_cast<std::size_t>(row) * rowBytes]);
    }
    // Blending may leave the framebuffer's alpha below 1; a screenshot is what the player saw: opaque.
    for (std::size_t i = 3; i < topDown.size(); i += 4) topDown[i] = kOpaque;
    if (stbi_write_png(path.c_str(), width, height, 4, topDown.data(), static_cast<int>(rowBytes)) == 0) {
        log(LogPriority::Error, kTag, "capture: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
