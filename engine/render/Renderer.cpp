#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;
// How far back a quad looks for a batch to join: a frame has a few dozen batches at most.
constexpr std::size_t kJoinSearchBatches = 8;
}  // namespace

const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{kGlOne, kGlOneMinusSrcAlpha};
// With premultiplied colours, adding the source needs no alpha factor.
const BlendFunc BlendFunc::ADDITIVE{kGlOne, kGlOne};
const BlendFunc BlendFunc::DISABLED{kGlOne, kGlZero};

void Renderer::beginFrame(const Size& designSize)
{
    // clear() keeps the capacity: a steady scene reuses last frame's storage.
    items_.clear();
    vertices_.clear();
    customs_.clear();
    projection_ = Mat4::orthographic(0.0f, designSize.width, 0.0f, designSize.height);
}

void Renderer::addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Vertex corners[4])
{
    float bounds[4] = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 1; i < 4; ++i) {
        bounds[0] = std::min(bounds[0], corners[i].x);
        bounds[1] = std::min(bounds[1], corners[i].y);
        bounds[2] = std::max(bounds[2], corners[i].x);
        bounds[3] = std::max(bounds[3], corners[i].y);
    }
    const int join = findJoinableBatch(texture, program, blend, bounds);
    if (join >= 0) {
        DrawItem& item = items_[static_cast<std::size_t>(join)];
        const std::size_t at = static_cast<std::size_t>(item.firstQuad + item.quadCount) * 4;
        vertices_.insert(vertices_.begin() + static_cast<std::ptrdiff_t>(at), corners, corners + 4);
        ++item.quadCount;
        item.minX = std::min(item.minX, bounds[0]);
        item.minY = std::min(item.minY, bounds[1]);
        item.maxX = std::max(item.maxX, bounds[2]);
        item.maxY = std::max(item.maxY, bounds[3]);
        for (std::size_t later = static_cast<std::size_t>(join) + 1; later < items_.size(); ++later) {
            if (items_[later].kind == DrawItem::Kind::Quads) ++items_[later].firstQuad;
        }
        return;
    }
    DrawItem item;
    item.kind = DrawItem::Kind::Quads;
    item.texture = texture;
    item.program = program;
    item.blend = blend;
    item.firstQuad = static_cast<uint32_t>(vertices_.size() / 4);
    item.quadCount = 1;
    item.minX = bounds[0];
    item.minY = bounds[1];
    item.maxX = bounds[2];
    item.maxY = bounds[3];
    vertices_.insert(vertices_.end(), corners, corners + 4);
    items_.push_back(item);
}

int Renderer::findJoinableBatch(const Texture2D* texture, const GLProgram* program, const BlendFunc& blend,
                                const float bounds[4]) const
{
    const std::size_t oldest = items_.size() > kJoinSearchBatches ? items_.size() - kJoinSearchBatches : 0;
    for (std::size_t i = items_.size(); i-- > oldest;) {
        const DrawItem& item = items_[i];
        if (item.kind != DrawItem::Kind::Quads) return -1;
        if (item.texture == texture && item.program == program && item.blend == blend) return static_cast<int>(i);
        // Drawn after the batch the quad would join: the two must not overlap, or the order shows.
        const bool apart = bounds[2] <= item.minX || bounds[0] >= item.maxX || bounds[3] <= item.minY ||
                           bounds[1] >= item.maxY;
        if (!apart) return -1;
    }
    return -1;
}

void Renderer::addCustom(CustomCommand command)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Custom;
    item.customIndex = static_cast<uint32_t>(customs_.size());
    customs_.push_back(std::move(command));
    items_.push_back(item);
}

void Renderer::endFrame()
{
    if (backend_) backend_->execute(*this);
}

bool Renderer::wantsPixels() const
{
    return backend_ != nullptr && backend_->wantsPixels();
}

}  // namespace engine
