/*
 * Trims a recorded draw list to the screen rectangle, in place. cutToScreen empties items whose
 * quad misses the screen and, when asked, overwrites the vertices of a quad that reaches past it
 * with those cutQuad computes. No item or vertex is removed, so the indices into the list stay
 * valid.
 */
#include "engine/render/ScreenCut.h"

#include <algorithm>

namespace engine {

namespace {
bool axisAligned(const Vertex* q)
{
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[2].x && q[1].x == q[3].x;
}

bool oneColour(const Vertex* q)
{
    return q[1].color == q[0].color && q[2].color == q[0].color && q[3].color == q[0].color;
}

// Exact at both ends: a corner cut at itself keeps its own coordinates, and a quad stays a
// rectangle in the texture, which a rasteriser may check to the bit.
float lerpTo(float from, float to, float t)
{
    return t == 1.0f ? to : from + (to - from) * t;
}
}  // namespace

bool cutQuad(const Vertex* q, const Box& box, Vertex out[4])
{
    // A quad without width or height is refused too, as both are divisors below.
    if (!axisAligned(q) || q[0].x == q[1].x || q[0].y == q[2].y || !oneColour(q)) return false;
    for (int i = 0; i < 4; ++i) {
        const float x = std::clamp(q[i].x, box.left, box.right);
        const float y = std::clamp(q[i].y, box.bottom, box.top);
        // Signed widths keep mirrored quads right. For x from -10 to 30 cut at 0, s is 10 / 40 =
        // 0.25, so u from 0 to 1 starts at 0.25.
        const float s = (x - q[0].x) / (q[1].x - q[0].x);
        const float t = (y - q[0].y) / (q[2].y - q[0].y);
        out[i] = Vertex{x, y, q[0].color, lerpTo(lerpTo(q[0].u, q[1].u, s), lerpTo(q[2].u, q[3].u, s), t),
                        lerpTo(lerpTo(q[0].v, q[1].v, s), lerpTo(q[2].v, q[3].v, s), t)};
    }
    return true;
}

void cutToScreen(DrawList& list, const Size& screen, bool cutReaching)
{
    const Box shown{0.0f, 0.0f, screen.width, screen.height};
    for (DrawItem& item : list.items) {
        if (item.kind != DrawItem::Kind::Quads || item.quadCount == 0) continue;
        Vertex* quad = list.quad(item.firstQuad);
        const Box box = Box::around(quad);
        if (!box.overlaps(shown)) {
            item.quadCount = 0;
            continue;
        }
        Vertex cut[4];
        if (cutReaching && !shown.contains(box) && cutQuad(quad, shown, cut)) std::copy(cut, cut + 4, quad);
    }
}

}  // namespace engine
