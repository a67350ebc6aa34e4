#include "engine/render/Renderer.h"

#include <utility>

#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;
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
    const auto quadIndex = static_cast<uint32_t>(vertices_.size() / 4);
    vertices_.insert(vertices_.end(), corners, corners + 4);
    if (!items_.empty()) {
        DrawItem& last = items_.back();
        if (last.kind == DrawItem::Kind::Quads && last.texture == texture && last.program == program &&
            last.blend == blend) {
            ++last.quadCount;
            return;
        }
    }
    DrawItem item;
    item.kind = DrawItem::Kind::Quads;
    item.texture = texture;
    item.program = program;
    item.blend = blend;
    item.firstQuad = quadIndex;
    item.quadCount = 1;
    items_.push_back(item);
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
