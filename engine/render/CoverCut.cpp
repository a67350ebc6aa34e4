#include "engine/render/CoverCut.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/render/ScreenCut.h"

namespace engine {

namespace {
bool upright(const Vertex* q)
{
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[2].x && q[1].x == q[3].x;
}

// The highest line below which `floor` (boxes standing on the bottom edge) covers the whole
// width; 0 when it does not.
float coveredHeight(std::vector<Box>& floor, float width)
{
    std::sort(floor.begin(), floor.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
    float best = 0.0f;
    for (const Box& candidate : floor) {
        const float line = candidate.top;
        if (line <= best) continue;
        // Do the boxes at least this tall reach across?
        float reached = 0.0f;
        for (const Box& box : floor) {
            if (box.top < line || box.right <= reached) continue;
            if (box.left > reached) break;
            reached = box.right;
        }
        if (reached >= width) best = line;
    }
    return best;
}
}  // namespace

void cutUnderCover(DrawList& list, const Size& screen)
{
    constexpr float kFar = std::numeric_limits<float>::max();
    std::vector<Box> floor;  // the opaque quads drawn later that stand on the bottom edge
    float line = 0.0f;
    for (auto item = list.items.rbegin(); item != list.items.rend(); ++item) {
        if (item->kind != DrawItem::Kind::Quads || item->quadCount == 0) continue;
        Vertex* quad = list.quad(item->firstQuad);
        const Box box = Box::around(quad);
        if (box.top <= line) {
            item->quadCount = 0;
            continue;
        }
        Vertex cut[4];
        if (box.bottom < line && cutQuad(quad, Box{-kFar, line, kFar, kFar}, cut)) std::copy(cut, cut + 4, quad);
        if (item->blend == BlendFunc::DISABLED && upright(quad) && box.bottom <= 0.0f) {
            floor.push_back(box);
            line = std::max(line, coveredHeight(floor, screen.width));
        }
    }
}

}  // namespace engine
