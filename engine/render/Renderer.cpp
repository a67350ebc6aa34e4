/*
 * Records a frame as a list of items in painter's order, then trims, batches and hands it to the
 * backend. beginFrame empties the list, the add methods append to it, and endFrame does the rest,
 * so nothing recorded before beginFrame is drawn.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <utility>

#include "engine/render/Batching.h"
#include "engine/render/CoverCut.h"
#include "engine/render/ScreenCut.h"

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

void DrawList::clear()
{
    items.clear();
    vertices.clear();
    customs.clear();
    primitives.clear();
}

// Takes all four corners, so a turned quad gets its enclosing box: (0,1), (1,0), (1,2), (2,1) give
// 0, 0, 2, 2.
Box Box::around(const Vertex* q)
{
    return {std::min({q[0].x, q[1].x, q[2].x, q[3].x}), std::min({q[0].y, q[1].y, q[2].y, q[3].y}),
            std::max({q[0].x, q[1].x, q[2].x, q[3].x}), std::max({q[0].y, q[1].y, q[2].y, q[3].y})};
}

void PrimitiveCommand::add(Mode mode, const Color4F& color, const Vec2* from, uint32_t count)
{
    if (count == 0) return;
    // Only the last run is compared, which keeps the drawing order; colours must match exactly.
    const bool joins = !runs.empty() && runs.back().mode == mode && runs.back().color.r == color.r &&
                       runs.back().color.g == color.g && runs.back().color.b == color.b &&
                       runs.back().color.a == color.a;
    if (joins) {
        runs.back().count += count;
    } else {
        // The run starts at the old size, so the points go in afterwards: with 4 points held, it
        // starts at 4.
        runs.push_back(Run{mode, color, static_cast<uint32_t>(points.size()), count});
    }
    // `from` must not point into `points`, which may reallocate here.
    points.insert(points.end(), from, from + count);
}

void Renderer::beginFrame(const Size& designSize)
{
    list_.clear();
    projection_ = Mat4::orthographic(0.0f, designSize.width, 0.0f, designSize.height);
    screen_ = designSize;
}

void Renderer::addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Vertex corners[4])
{
    DrawItem item;
    item.texture = texture;
    item.program = program;
    item.blend = blend;
    // Counted before the corners go in: 8 vertices held make this quad 2.
    item.firstQuad = static_cast<uint32_t>(list_.vertices.size() / 4);
    item.quadCount = 1;
    list_.vertices.insert(list_.vertices.end(), corners, corners + 4);
    list_.items.push_back(item);
}

void Renderer::addCustom(CustomCommand command)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Custom;
    item.customIndex = static_cast<uint32_t>(list_.customs.size());
    list_.customs.push_back(std::move(command));
    list_.items.push_back(item);
}

void Renderer::addPrimitives(PrimitiveCommand command)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Primitives;
    item.customIndex = static_cast<uint32_t>(list_.primitives.size());
    list_.primitives.push_back(std::move(command));
    list_.items.push_back(item);
}

void Renderer::endFrame()
{
    // Without a backend the list is still cut and batched, with the default capabilities.
    const RenderCapabilities asked = backend_ ? backend_->getCapabilities() : RenderCapabilities{};
    cutToScreen(list_, screen_, asked.cutsToScreen);
    if (asked.cutsUnderCover) cutUnderCover(list_, screen_);
    // Comes last: cutUnderCover looks at one quad an item, and batching joins them. It also drops
    // the items the cut left empty.
    batch(list_);
    if (backend_) backend_->execute(*this);
}

bool Renderer::wantsPixels() const
{
    return backend_ != nullptr && backend_->getCapabilities().drawsPixels;
}

}  // namespace engine
