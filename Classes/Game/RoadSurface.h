#pragma once

#include <vector>

#include "engine/base/MathTypes.h"

class RoadSprite;

constexpr float kPieceWidth = 640.0f;  // points, a road piece's picture and shape
constexpr float kPieceOverlap = 1.0f;  // points by which a piece starts before the last one ends

/// The top edge of a road piece as its shape file draws it, in points from the piece's bottom-left
/// corner: what the road stream joins pieces by and what a rider sees ahead.
struct RoadSurface {
    std::vector<engine::Vec2> line;  // for each x of a polygon point, the highest point there; left to right
    engine::Vec2 start;              // the highest point of the left edge; (0, 0) when the edge has none
    engine::Vec2 end;                // the same at the right edge
};

/// The surface of piece `id`; empty when it is not in the shape tables (the road stream checks that
/// before it lays a piece). Worked out once for each set of loaded tables (GB2ShapeCache::getGeneration):
/// parsing a piece's points each time one is laid was a tenth of a riding frame's own work.
const RoadSurface& roadSurface(int id);

/// Height in points of a laid piece's surface at world x; -inf outside it.
float roadSurfaceHeight(const RoadSprite& piece, float x);

/// Where a piece goes after the one whose surface ended at `previousEnd` (world points): back by the
/// overlap, and at the height that continues that surface.
struct PieceJoin {
    engine::Vec2 position;  // of the new piece's bottom-left corner
    engine::Vec2 start;     // its surface's ends, world points; the end half a point short of its edge
    engine::Vec2 end;
};
PieceJoin joinAfter(engine::Vec2 previousEnd, const RoadSurface& surface);
