#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;
// How far back a quad looks for a batch to join: a frame has a few dozen batches at most.
constexpr std::size_t kJoinSearchBatches = 32;
// Batches up to this many quads are checked for overlap quad by quad, longer ones by their bounds.
constexpr uint32_t kQuadByQuadLimit = 32;

struct QuadRect {
    float left, bottom, right, top;
};

bool axisAligned(const Vertex* q)
{
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[2].x && q[1].x == q[3].x;
}

bool oneColour(const Vertex* q)
{
    return q[1].color == q[0].color && q[2].color == q[0].color && q[3].color == q[0].color;
}

// Exact at both ends and between equal ends: a corner cut at itself keeps its own coordinates, and
// a quad stays a rectangle in the texture, which a rasteriser may check to the bit.
float lerpTo(float from, float to, float t)
{
    return t == 1.0f ? to : from + (to - from) * t;
}

// The box around a quad's corners.
QuadRect boundsOf(const Vertex* q)
{
    return {std::min({q[0].x, q[1].x, q[2].x, q[3].x}), std::min({q[0].y, q[1].y, q[2].y, q[3].y}),
            std::max({q[0].x, q[1].x, q[2].x, q[3].x}), std::max({q[0].y, q[1].y, q[2].y, q[3].y})};
}

// Whether a pixel centre lies between `low` and `high` pixels, edges included, with a margin for
// the rasteriser's snapping of corners.
bool spansCentre(float low, float high)
{
    constexpr float kSnap = 1.0f / 64.0f;
    return std::floor(high - 0.5f + kSnap) >= std::ceil(low - 0.5f - kSnap);
}

// A batch kept exact takes exact quads only; any other, all but those kept apart.
bool takes(const DrawItem& batch, bool exact, bool apart)
{
    return batch.keptExact ? exact : !apart;
}

// Boxes that only touch do not overlap. On a known grid, neither do boxes whose shared part holds
// no pixel centre: tiles laid end to end overlap by a rounding error.
bool overlap(const QuadRect& a, const QuadRect& b, const PixelGrid& grid)
{
    if (!(a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top)) return false;
    if (!grid.known) return true;
    const float x0 = grid.origin.x + std::max(a.left, b.left) * grid.scale.x;
    const float x1 = grid.origin.x + std::min(a.right, b.right) * grid.scale.x;
    const float y0 = grid.origin.y + std::max(a.bottom, b.bottom) * grid.scale.y;
    const float y1 = grid.origin.y + std::min(a.top, b.top) * grid.scale.y;
    return spansCentre(std::min(x0, x1), std::max(x0, x1)) && spansCentre(std::min(y0, y1), std::max(y0, y1));
}

// The part of an axis-aligned quad of one colour that lies on a screen of `width` by `height`,
// its texture coordinates following along. False for any other quad: a turned one, or one whose
// colours run across it.
bool cutToScreen(const Vertex* q, float width, float height, Vertex out[4])
{
    if (!axisAligned(q) || q[0].x == q[1].x || q[0].y == q[2].y) return false;
    if (!oneColour(q)) return false;
    for (int i = 0; i < 4; ++i) {
        const float x = std::clamp(q[i].x, 0.0f, width);
        const float y = std::clamp(q[i].y, 0.0f, height);
        const float s = (x - q[0].x) / (q[1].x - q[0].x);
        const float t = (y - q[0].y) / (q[2].y - q[0].y);
        out[i] = Vertex{x, y, q[0].color, lerpTo(lerpTo(q[0].u, q[1].u, s), lerpTo(q[2].u, q[3].u, s), t),
                        lerpTo(lerpTo(q[0].v, q[1].v, s), lerpTo(q[2].v, q[3].v, s), t)};
    }
    return true;
}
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
    primitives_.clear();
    projection_ = Mat4::orthographic(0.0f, designSize.width, 0.0f, designSize.height);
    screen_ = designSize;
    clearColour_ = Color4B::BLACK;
    drawing_ = wantsPixels() && backend_->wantsPasses();
    grid_.known = drawing_ && backend_->getPixelGrid(grid_.origin, grid_.scale);
}

void Renderer::addQuad(const Texture2D* texture, GLProgram* program, const BlendFunc& blend, const Vertex given[4])
{
    const QuadRect box = boundsOf(given);
    float bounds[4] = {box.left, box.bottom, box.right, box.top};
    // Off the screen it would only cost vertices and, worse, a batch of its own. Only the part on
    // the screen counts for overlaps: a long road piece must not keep the score from its batch.
    if (bounds[2] <= 0.0f || bounds[0] >= screen_.width || bounds[3] <= 0.0f || bounds[1] >= screen_.height) return;
    // For a backend that draws pixels, only that part is drawn too. A rasteriser clips what reaches
    // far past the screen into triangles, and Mesa's then draws the whole batch, the score with the
    // road, the slow way rather than as rectangles.
    Vertex cut[4];
    const bool reaching =
        bounds[0] < 0.0f || bounds[1] < 0.0f || bounds[2] > screen_.width || bounds[3] > screen_.height;
    const Vertex* corners =
        drawing_ && reaching && cutToScreen(given, screen_.width, screen_.height, cut) ? cut : given;
    bounds[0] = std::max(bounds[0], 0.0f);
    bounds[1] = std::max(bounds[1], 0.0f);
    bounds[2] = std::min(bounds[2], screen_.width);
    bounds[3] = std::min(bounds[3], screen_.height);
    const bool exact = grid_.known && texture && isPixelExact(*texture, corners);
    // Only where it pays is such a quad kept apart from the rest of its texture's batch: pictures
    // of half the screen or more (a background). Smaller ones, opaque or not, join any batch and
    // leave it exact only if all its quads are: a band of hills that stops on whole pixels for a
    // frame would otherwise cost that frame a draw call or two.
    const bool apart =
        exact && (bounds[2] - bounds[0]) * (bounds[3] - bounds[1]) >= 0.5f * screen_.width * screen_.height;
    const int join = findJoinableBatch(texture, program, blend, exact, apart, bounds);
    if (join >= 0) {
        DrawItem& item = items_[static_cast<std::size_t>(join)];
        item.pixelExact = item.pixelExact && exact;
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
    item.pixelExact = exact;
    item.keptExact = apart;
    item.firstQuad = static_cast<uint32_t>(vertices_.size() / 4);
    item.quadCount = 1;
    item.minX = bounds[0];
    item.minY = bounds[1];
    item.maxX = bounds[2];
    item.maxY = bounds[3];
    vertices_.insert(vertices_.end(), corners, corners + 4);
    items_.push_back(item);
}

int Renderer::findJoinableBatch(const Texture2D* texture, const GLProgram* program, const BlendFunc& blend, bool exact,
                                bool apart, const float bounds[4]) const
{
    const QuadRect box{bounds[0], bounds[1], bounds[2], bounds[3]};
    const std::size_t oldest = items_.size() > kJoinSearchBatches ? items_.size() - kJoinSearchBatches : 0;
    for (std::size_t i = items_.size(); i-- > oldest;) {
        const DrawItem& item = items_[i];
        if (item.kind != DrawItem::Kind::Quads) return -1;
        if (item.texture == texture && item.program == program && item.blend == blend && takes(item, exact, apart)) {
            return static_cast<int>(i);
        }
        // Drawn after the batch the quad would join: the two must not overlap, or the order shows.
        if (!overlap(box, {item.minX, item.minY, item.maxX, item.maxY}, grid_)) continue;
        // The batch's bounds hide gaps between its quads (the opaque bands of hills side by side
        // around the blended tops between them): a short batch is looked at quad by quad, where
        // pixels are drawn (headless, the extra batches cost nothing).
        if (!drawing_ || item.quadCount > kQuadByQuadLimit) return -1;
        const Vertex* quad = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
        for (uint32_t q = 0; q < item.quadCount; ++q, quad += 4) {
            if (overlap(box, boundsOf(quad), grid_)) return -1;
        }
    }
    return -1;
}

bool Renderer::isPixelExact(const Texture2D& texture, const Vertex q[4]) const
{
    // Corners: bottom-left, bottom-right, top-left, top-right. Axis-aligned and not turned: u runs
    // along x only and v along y only.
    if (q[0].y != q[1].y || q[2].y != q[3].y || q[0].x != q[2].x || q[1].x != q[3].x) return false;
    if (q[0].v != q[1].v || q[2].v != q[3].v || q[0].u != q[2].u || q[1].u != q[3].u) return false;
    constexpr float kTolerance = 1.0e-3f;  // pixels or texels: well under one step of an 8-bit weight
    const auto whole = [](float value) { return std::fabs(value - std::round(value)) <= kTolerance; };
    const float texW = static_cast<float>(texture.getPixelsWide());
    const float texH = static_cast<float>(texture.getPixelsHigh());
    const float px0 = grid_.origin.x + q[0].x * grid_.scale.x;
    const float px1 = grid_.origin.x + q[1].x * grid_.scale.x;
    const float py0 = grid_.origin.y + q[0].y * grid_.scale.y;
    const float py2 = grid_.origin.y + q[2].y * grid_.scale.y;
    const float tu0 = q[0].u * texW, tu1 = q[1].u * texW;
    const float tv0 = q[0].v * texH, tv2 = q[2].v * texH;
    // One texel per pixel, either way round (a mirrored sprite runs u backwards) ...
    const float du = tu1 - tu0, dx = px1 - px0;
    const float dv = tv2 - tv0, dy = py2 - py0;
    if (std::fabs(std::fabs(du) - std::fabs(dx)) > kTolerance ||
        std::fabs(std::fabs(dv) - std::fabs(dy)) > kTolerance) {
        return false;
    }
    if (std::fabs(dx) <= kTolerance || std::fabs(dy) <= kTolerance) return false;
    // ... and shifted by whole texels, so each pixel centre falls on a texel centre. Edges may lie
    // anywhere (a quad cut by a cover keeps its mapping).
    const float su = du * dx > 0.0f ? 1.0f : -1.0f;
    const float sv = dv * dy > 0.0f ? 1.0f : -1.0f;
    return whole(tu0 - su * px0) && whole(tv0 - sv * py0);
}

void Renderer::addCustom(CustomCommand command)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Custom;
    item.customIndex = static_cast<uint32_t>(customs_.size());
    customs_.push_back(std::move(command));
    items_.push_back(item);
}

void Renderer::addPrimitives(PrimitiveCommand command)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Primitives;
    item.customIndex = static_cast<uint32_t>(primitives_.size());
    primitives_.push_back(std::move(command));
    items_.push_back(item);
}

void PrimitiveCommand::add(Mode mode, const Color4F& color, const Vec2* from, uint32_t count)
{
    if (count == 0) return;
    const bool joins = !runs.empty() && runs.back().mode == mode && runs.back().color.r == color.r &&
                       runs.back().color.g == color.g && runs.back().color.b == color.b &&
                       runs.back().color.a == color.a;
    if (joins) {
        runs.back().count += count;
    } else {
        runs.push_back(Run{mode, color, static_cast<uint32_t>(points.size()), count});
    }
    points.insert(points.end(), from, from + count);
}

float Renderer::coveredAbove(const DrawItem& item, float line) const
{
    // The quads of one opaque batch that stand on the covered line (or below it), side by side
    // across the whole width of the screen, cover everything below the lowest of their tops.
    // Again from that height: the far hills' opaque rows stand on the near hills'.
    for (;;) {
        spans_.clear();
        const Vertex* quad = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
        for (uint32_t q = 0; q < item.quadCount; ++q, quad += 4) {
            if (!axisAligned(quad)) continue;
            const float minY = std::min(quad[0].y, quad[2].y);
            const float maxY = std::max(quad[0].y, quad[2].y);
            if (minY > line || maxY <= line) continue;
            spans_.push_back({std::min(quad[0].x, quad[1].x), std::max(quad[0].x, quad[1].x), maxY});
        }
        std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.minX < b.minX; });
        float reached = 0.0f;
        float top = screen_.height;
        for (const Span& span : spans_) {
            if (span.minX > reached) break;
            if (span.maxX <= reached) continue;
            reached = span.maxX;
            top = std::min(top, span.top);
            if (reached >= screen_.width) break;
        }
        if (reached < screen_.width || top <= line) return line;
        line = top;
    }
}

bool Renderer::cutBelow(Vertex* quad, float line)
{
    const QuadRect box = boundsOf(quad);
    if (box.bottom >= line) return false;
    if (box.top <= line) {
        quad[0].x = quad[1].x = quad[2].x = quad[3].x = kDropped;
        return true;
    }
    if (!axisAligned(quad)) return true;
    // The corners under the line move up to it, along the quad's sides: the same texture
    // coordinates at every pixel still drawn.
    for (int corner = 0; corner < 4; ++corner) {
        Vertex& low = quad[corner];
        const Vertex& high = quad[corner ^ 2];
        if (low.y >= line) continue;
        const float t = (line - low.y) / (high.y - low.y);
        low.u = lerpTo(low.u, high.u, t);
        low.v = lerpTo(low.v, high.v, t);
        low.y = line;
    }
    return true;
}

bool Renderer::clearUnder(std::size_t lowest, float top)
{
    // Nothing else may be drawn under the line: a custom command could draw anywhere, and a
    // turned quad is not cut at the covered line.
    for (std::size_t i = 0; i < lowest; ++i) {
        const DrawItem& item = items_[i];
        if (item.kind != DrawItem::Kind::Quads) return false;
        const Vertex* quad = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
        for (uint32_t q = 0; q < item.quadCount; ++q, quad += 4) {
            if (quad[0].x != kDropped && boundsOf(quad).bottom < top) return false;
        }
    }
    DrawItem& item = items_[lowest];
    if (item.texture || item.program != defaultProgram(false)) return false;
    Vertex* const first = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
    const Color4B* colour = nullptr;
    for (const Vertex* quad = first; quad != first + static_cast<std::size_t>(item.quadCount) * 4; quad += 4) {
        if (boundsOf(quad).bottom >= top) continue;
        const Color4B& c = quad[0].color;
        if (!axisAligned(quad) || !oneColour(quad) || c.a != 255 || (colour && !(c == *colour))) return false;
        colour = &c;
    }
    if (!colour) return false;
    clearColour_ = *colour;
    for (Vertex* quad = first; quad != first + static_cast<std::size_t>(item.quadCount) * 4; quad += 4) {
        cutBelow(quad, top);
    }
    return true;
}

bool Renderer::dropCovered()
{
    // From the last batch back: what the opaque batches after a batch cover from the bottom edge
    // of the screen up (the earth, the hills' opaque rows standing on it) is left out of it.
    bool changed = false;
    float band = 0.0f;
    std::size_t lowest = items_.size();  // the batch that covers the bottom rows, when one does
    float lowestTop = 0.0f;
    for (std::size_t i = items_.size(); i-- > 0;) {
        DrawItem& item = items_[i];
        if (item.kind != DrawItem::Kind::Quads) continue;
        if (band > 0.0f && item.minY < band) {
            Vertex* quad = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
            for (uint32_t q = 0; q < item.quadCount; ++q, quad += 4) {
                changed = cutBelow(quad, band) || changed;
            }
        }
        if (item.blend != BlendFunc::DISABLED) continue;
        const float below = band;
        band = coveredAbove(item, band);
        if (below == 0.0f && band > 0.0f) {
            lowest = i;
            lowestTop = band;
        }
    }
    if (band >= screen_.height && lowest < items_.size() && clearUnder(lowest, lowestTop)) changed = true;
    if (!changed) return false;
    // Compacts the list: dropped quads and batches left empty go.
    std::size_t kept = 0;
    std::size_t keptItems = 0;
    for (DrawItem& item : items_) {
        if (item.kind == DrawItem::Kind::Quads) {
            const std::size_t first = kept;
            for (uint32_t q = 0; q < item.quadCount; ++q) {
                const std::size_t at = (static_cast<std::size_t>(item.firstQuad) + q) * 4;
                if (vertices_[at].x == kDropped) continue;
                std::copy(vertices_.begin() + static_cast<std::ptrdiff_t>(at),
                          vertices_.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          vertices_.begin() + static_cast<std::ptrdiff_t>(kept * 4));
                ++kept;
            }
            item.firstQuad = static_cast<uint32_t>(first);
            item.quadCount = static_cast<uint32_t>(kept - first);
            if (item.quadCount == 0) continue;
        }
        items_[keptItems++] = item;
    }
    items_.resize(keptItems);
    vertices_.resize(kept * 4);
    return true;
}

namespace {
// A pass of two pictures takes batches of up to this many quads (a scrolling band's tiles).
constexpr uint32_t kMostFusedQuads = 4;
// Of the screen, in the lower batch's quads on it, for two blended batches to share a pass.
constexpr float kLeastBlendedFusedArea = 0.1f;

QuadRect rectOf(const Vertex* q)
{
    return {q[0].x, q[0].y, q[1].x, q[2].y};
}

constexpr float kTouching = 1.0e-3f;  // points

// A batch of the built-in textured program whose few quads are upright rectangles (not mirrored)
// apart from each other: drawn in any order, they give the same picture.
bool fusable(const DrawItem& item, const GLProgram* builtin, const Vertex* vertices)
{
    if (item.kind != DrawItem::Kind::Quads || item.quadCount == 0 || item.quadCount > kMostFusedQuads ||
        !item.texture || item.program != builtin || item.overTexture) {
        return false;
    }
    const Vertex* quads = vertices + static_cast<std::size_t>(item.firstQuad) * 4;
    for (uint32_t k = 0; k < item.quadCount; ++k) {
        const Vertex* q = quads + k * 4;
        if (!axisAligned(q) || q[0].y >= q[2].y || q[0].x >= q[1].x) return false;
        const QuadRect a = rectOf(q);
        for (uint32_t l = 0; l < k; ++l) {
            const QuadRect b = rectOf(quads + l * 4);
            // Tiles laid end to end meet within rounding.
            if (a.left + kTouching < b.right && b.left + kTouching < a.right && a.bottom + kTouching < b.top &&
                b.bottom + kTouching < a.top) {
                return false;
            }
        }
    }
    return true;
}

// Whether none of a batch's quads reaches into the rectangle (looked at one by one: a picture's
// soft top and bottom edges, in one batch, have bounds that span the picture).
bool quadsOff(const DrawItem& item, const Vertex* vertices, const QuadRect& r, const PixelGrid& grid)
{
    constexpr uint32_t kMostQuads = 16;  // a longer batch is taken to touch it
    if (item.kind != DrawItem::Kind::Quads || item.quadCount > kMostQuads) return false;
    if (!overlap(r, {item.minX, item.minY, item.maxX, item.maxY}, grid)) return true;
    for (uint32_t q = 0; q < item.quadCount; ++q) {
        if (overlap(r, boundsOf(vertices + static_cast<std::size_t>(item.firstQuad + q) * 4), grid)) return false;
    }
    return true;
}

// Whether each quad of `above` spans the columns of the quad of `below` in the same place
// exactly, and some of its rows.
bool liesOver(const DrawItem& above, const DrawItem& below, const Vertex* vertices)
{
    if (above.quadCount != below.quadCount) return false;
    for (uint32_t k = 0; k < below.quadCount; ++k) {
        const QuadRect a = rectOf(vertices + static_cast<std::size_t>(below.firstQuad + k) * 4);
        const QuadRect b = rectOf(vertices + static_cast<std::size_t>(above.firstQuad + k) * 4);
        if (b.left != a.left || b.right != a.right || b.bottom >= a.top || b.top <= a.bottom) return false;
    }
    return true;
}

// The part of an axis-aligned quad between heights `from` and `to`, its texture coordinates
// following along its sides.
void sliceQuad(const Vertex* q, float from, float to, Vertex out[4])
{
    const auto at = [](const Vertex& low, const Vertex& high, float y) {
        const float t = (y - low.y) / (high.y - low.y);
        return Vertex{low.x, y, low.color, lerpTo(low.u, high.u, t), lerpTo(low.v, high.v, t)};
    };
    out[0] = at(q[0], q[2], from);
    out[1] = at(q[1], q[3], from);
    out[2] = at(q[0], q[2], to);
    out[3] = at(q[1], q[3], to);
}
}  // namespace

void Renderer::fuseOverlays()
{
    // How many batches apart the two may be, as long as those between stay off the lower quads
    // (their own soft edges, blended apart from their opaque rows): they draw the same after the pair.
    constexpr std::size_t kLookAhead = 3;
    static GLProgram* const fused = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR_OVER);
    const GLProgram* builtin = defaultProgram(true);
    std::vector<DrawItem>& out = fusedItems_;
    out.clear();
    bool fusedAny = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const DrawItem& below = items_[i];
        out.push_back(below);
        const bool opaque = below.blend == BlendFunc::DISABLED;
        if (!(opaque || below.blend == BlendFunc::ALPHA_PREMULTIPLIED) || !fusable(below, builtin, vertices_.data())) {
            continue;
        }
        QuadRect rows[kMostFusedQuads];
        float area = 0.0f;
        for (uint32_t k = 0; k < below.quadCount; ++k) {
            rows[k] = rectOf(vertices_.data() + static_cast<std::size_t>(below.firstQuad + k) * 4);
            area += (std::min(rows[k].right, screen_.width) - std::max(rows[k].left, 0.0f)) *
                    (std::min(rows[k].top, screen_.height) - std::max(rows[k].bottom, 0.0f));
        }
        // Two blended pictures are worth a pass of their own only when they are big (bands of
        // hills): small sprites one over the other save few pixels for a change of program.
        if (!opaque && area < kLeastBlendedFusedArea * screen_.width * screen_.height) continue;
        std::size_t j = i + 1;
        for (; j < items_.size() && j <= i + kLookAhead; ++j) {
            const DrawItem& next = items_[j];
            if (next.blend == BlendFunc::ALPHA_PREMULTIPLIED && fusable(next, builtin, vertices_.data()) &&
                liesOver(next, below, vertices_.data())) {
                break;
            }
            const bool off = std::all_of(rows, rows + below.quadCount,
                                         [&](const QuadRect& r) { return quadsOff(next, vertices_.data(), r, grid_); });
            if (!off) {
                j = items_.size();
                break;
            }
        }
        if (j >= items_.size() || j > i + kLookAhead) continue;
        const DrawItem above = items_[j];
        const uint32_t count = above.quadCount;
        // Copied: the vertices grow below.
        Vertex lower[kMostFusedQuads][4];
        Vertex upper[kMostFusedQuads][4];
        std::copy_n(vertices_.begin() + static_cast<std::ptrdiff_t>(below.firstQuad) * 4, count * 4, &lower[0][0]);
        std::copy_n(vertices_.begin() + static_cast<std::ptrdiff_t>(above.firstQuad) * 4, count * 4, &upper[0][0]);
        // The pair covers the rows both have.
        float from[kMostFusedQuads];
        float to[kMostFusedQuads];
        bool lowerWhole = true;
        for (uint32_t k = 0; k < count; ++k) {
            from[k] = std::max(rows[k].bottom, upper[k][0].y);
            to[k] = std::min(rows[k].top, upper[k][2].y);
            lowerWhole = lowerWhole && from[k] == rows[k].bottom && to[k] == rows[k].top;
        }
        // What either has beyond the rows in common, apart from the other's quads.
        struct Rest {
            uint32_t k;
            float low, high;
        };
        const auto restsOf = [&](const Vertex(*quads)[4], Rest* rests) {
            uint32_t n = 0;
            for (uint32_t k = 0; k < count; ++k) {
                for (const auto& [low, high] : {std::pair{quads[k][0].y, from[k]}, std::pair{to[k], quads[k][2].y}}) {
                    // Rows off the screen would cost a draw call for no pixel (a background taller
                    // than the screen).
                    const float shownLow = std::max(low, 0.0f), shownHigh = std::min(high, screen_.height);
                    if (shownHigh > shownLow) rests[n++] = {k, shownLow, shownHigh};
                }
            }
            return n;
        };
        Rest lowerRest[2 * kMostFusedQuads], upperRest[2 * kMostFusedQuads];
        const uint32_t lowerRests = restsOf(lower, lowerRest);
        const uint32_t upperRests = restsOf(upper, upperRest);
        // The rests join the pair's pass with a clear partner, which leaves them as they were: the
        // lower one's, drawn right after the pair anyway, always; the upper one's where the pair
        // blends as it does and nothing between reaches them.
        const auto clearOfUpperRest = [&](const DrawItem& between) {
            return std::all_of(upperRest, upperRest + upperRests, [&](const Rest& r) {
                return quadsOff(between, vertices_.data(), {rows[r.k].left, r.low, rows[r.k].right, r.high}, grid_);
            });
        };
        const bool upperJoins = below.blend == above.blend &&
                                std::all_of(items_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                            items_.begin() + static_cast<std::ptrdiff_t>(j), clearOfUpperRest);
        const uint32_t joiningUpper = upperJoins ? upperRests : 0;
        DrawItem& pair = out.back();
        pair.program = fused;
        pair.overTexture = above.texture;
        // One filter for both: nearest only where both map texels to pixels.
        pair.pixelExact = below.pixelExact && above.pixelExact;
        pair.quadCount = count + lowerRests + joiningUpper;
        Vertex part[4];
        const auto put = [&](const Vertex* q, float low, float high, bool clear) {
            sliceQuad(q, low, high, part);
            if (clear) {
                for (Vertex& v : part) v.color = Color4B(0, 0, 0, 0);
            }
            vertices_.insert(vertices_.end(), part, part + 4);
        };
        const auto putRests = [&](const Vertex(*quads)[4], const Rest* rests, uint32_t n, bool clear) {
            for (const Rest* r = rests; r != rests + n; ++r) put(quads[r->k], r->low, r->high, clear);
        };
        if (!lowerWhole || lowerRests + joiningUpper > 0) {
            pair.firstQuad = static_cast<uint32_t>(vertices_.size() / 4);
            for (uint32_t k = 0; k < count; ++k) put(lower[k], from[k], to[k], false);
            putRests(lower, lowerRest, lowerRests, false);
            putRests(lower, upperRest, joiningUpper, true);
        }
        pair.overQuad = static_cast<uint32_t>(vertices_.size() / 4);
        for (uint32_t k = 0; k < count; ++k) put(upper[k], from[k], to[k], false);
        putRests(upper, lowerRest, lowerRests, true);
        putRests(upper, upperRest, joiningUpper, false);
        for (uint32_t r = 0; r < joiningUpper; ++r) {
            pair.minY = std::min(pair.minY, upperRest[r].low);
            pair.maxY = std::max(pair.maxY, upperRest[r].high);
        }
        out.insert(out.end(), items_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                   items_.begin() + static_cast<std::ptrdiff_t>(j));
        // Otherwise the upper one's rest is drawn after what lies between, in its own batch.
        if (upperRests > joiningUpper) {
            DrawItem piece = above;
            piece.firstQuad = static_cast<uint32_t>(vertices_.size() / 4);
            piece.quadCount = upperRests;
            putRests(upper, upperRest, upperRests, false);
            out.push_back(piece);
        }
        i = j;
        fusedAny = true;
    }
    // Copied back, not swapped: the list keeps its storage from frame to frame.
    if (fusedAny) items_.assign(out.begin(), out.end());
}

void Renderer::joinUncovered()
{
    // What stood between two batches of a kind may be gone now (a soft edge under the earth):
    // the later one joins the earlier where nothing between touches its quads.
    const std::size_t count = items_.size();
    std::vector<std::size_t>& target = joinTargets_;
    target.resize(count);
    bool joined = false;
    for (std::size_t j = 0; j < count; ++j) {
        target[j] = j;
        const DrawItem& later = items_[j];
        if (later.kind != DrawItem::Kind::Quads) continue;
        const std::size_t oldest = j > kJoinSearchBatches ? j - kJoinSearchBatches : 0;
        for (std::size_t i = j; i-- > oldest;) {
            const DrawItem& earlier = items_[i];
            if (earlier.kind != DrawItem::Kind::Quads) break;
            const bool alike = target[i] == i && earlier.texture == later.texture && earlier.program == later.program &&
                               earlier.blend == later.blend && takes(earlier, later.pixelExact, later.keptExact);
            if (alike) {
                target[j] = i;
                joined = true;
                break;
            }
            // Next to each other, any two join; past others, a long batch is not looked at quad by quad.
            if (later.quadCount > kQuadByQuadLimit) break;
            // Every batch in between counts, joined elsewhere or not: it may only keep a join away.
            bool touches = false;
            for (uint32_t q = 0; q < later.quadCount && !touches; ++q) {
                const QuadRect box = boundsOf(vertices_.data() + static_cast<std::size_t>(later.firstQuad + q) * 4);
                touches = !quadsOff(earlier, vertices_.data(), box, grid_);
            }
            if (touches) break;
        }
    }
    if (!joined) return;
    // The quads again in drawing order: each batch's own, then those of the batches that joined it.
    std::vector<Vertex>& moved = joinedVertices_;
    moved.clear();
    std::size_t keptItems = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (target[i] != i) continue;
        DrawItem item = items_[i];
        const uint32_t first = static_cast<uint32_t>(moved.size() / 4);
        for (std::size_t j = i; j < count; ++j) {
            if (target[j] != i) continue;
            const DrawItem& part = items_[j];
            if (part.kind == DrawItem::Kind::Quads) {
                moved.insert(moved.end(), vertices_.begin() + static_cast<std::ptrdiff_t>(part.firstQuad) * 4,
                             vertices_.begin() + static_cast<std::ptrdiff_t>(part.firstQuad + part.quadCount) * 4);
            }
            if (j == i) continue;
            item.pixelExact = item.pixelExact && part.pixelExact;
            item.minX = std::min(item.minX, part.minX);
            item.minY = std::min(item.minY, part.minY);
            item.maxX = std::max(item.maxX, part.maxX);
            item.maxY = std::max(item.maxY, part.maxY);
        }
        if (item.kind == DrawItem::Kind::Quads) {
            item.firstQuad = first;
            item.quadCount = static_cast<uint32_t>(moved.size() / 4) - first;
        }
        items_[keptItems++] = item;
    }
    items_.resize(keptItems);
    vertices_.assign(moved.begin(), moved.end());
}

bool Renderer::paintUntexturedWithWhite()
{
    bool painted = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        DrawItem& item = items_[i];
        if (item.kind != DrawItem::Kind::Quads || item.texture || item.program != defaultProgram(false)) continue;
        Vertex* quads = vertices_.data() + static_cast<std::size_t>(item.firstQuad) * 4;
        const bool opaque = std::all_of(quads, quads + static_cast<std::size_t>(item.quadCount) * 4,
                                        [](const Vertex& v) { return v.color.a == 255; });
        // The batch after it first: the earth's fill before the road and the bicycle.
        for (const std::size_t n : {i + 1, i - 1}) {
            if (n >= items_.size()) continue;
            const DrawItem& next = items_[n];
            Vec2 white;
            if (next.kind != DrawItem::Kind::Quads || !next.texture || next.program != defaultProgram(true) ||
                !next.texture->getWhiteTexel(white)) {
                continue;
            }
            // Opaque colour gives the same pixels blended.
            const bool sameBlend = item.blend == next.blend || (item.blend == BlendFunc::DISABLED &&
                                                                next.blend == BlendFunc::ALPHA_PREMULTIPLIED && opaque);
            if (!sameBlend) continue;
            for (Vertex* v = quads; v != quads + static_cast<std::size_t>(item.quadCount) * 4; ++v) {
                v->u = white.x;
                v->v = white.y;
            }
            item.texture = next.texture;
            item.program = next.program;
            item.blend = next.blend;
            item.keptExact = next.keptExact;
            item.pixelExact = next.pixelExact;
            painted = true;
            break;
        }
    }
    return painted;
}

void Renderer::endFrame()
{
    // Saves pixels, so only where there are any.
    if (drawing_) {
        const bool dropped = dropCovered();
        // After the covering: an opaque fill still hides what is under it.
        const bool painted = paintUntexturedWithWhite();
        if (dropped || painted) joinUncovered();
        if (backend_->drawsPairsInOnePass()) fuseOverlays();
    }
    if (backend_) backend_->execute(*this);
}

bool Renderer::wantsPixels() const
{
    return backend_ != nullptr && backend_->wantsPixels();
}

}  // namespace engine
