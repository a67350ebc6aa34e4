#include "Game/RoadSurface.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/RoadSprite.h"

using engine::Vec2;

namespace {

constexpr float kFileEdgeRight = 1280.0f;  // file units (half points) of a piece's right edge
constexpr float kFileToPoints = 0.5f;

RoadSurface surfaceFrom(const engine::ValueVector& polygons)
{
    // The map's key order makes the line run left to right, which the binary search in
    // roadSurfaceHeight needs.
    std::map<float, float> top;  // file units: x -> highest y
    for (const engine::Value& polygon : polygons) {
        for (const engine::Value& text : polygon.asValueVector()) {
            Vec2 p;
            if (!parseShapePoint(text.asString(), p)) continue;
            auto [it, inserted] = top.emplace(p.x, p.y);
            if (!inserted) it->second = std::max(it->second, p.y);
        }
    }
    RoadSurface surface;
    for (const auto& [x, y] : top) surface.line.emplace_back(x * kFileToPoints, y * kFileToPoints);
    // An edge starts from (0, 0) and takes a point of that edge as high or higher.
    auto edge = [&top](float x) {
        // An exact match: a point belongs to an edge when its x is precisely 0 or 1280 file units.
        const auto found = top.find(x);
        return found == top.end() ? Vec2::ZERO : Vec2(x, std::max(0.0f, found->second)) * kFileToPoints;
    };
    surface.start = edge(0.0f);
    surface.end = edge(kFileEdgeRight);
    return surface;
}

}  // namespace

const RoadSurface& roadSurface(int id)
{
    struct Known {
        unsigned generation = 0;  // of the shape tables it was worked out from; 0: never
        bool found = false;       // the tables had the piece
        RoadSurface surface;
    };
    static std::map<int, Known> known;
    static const RoadSurface kNone;
    GB2ShapeCache* shapes = GB2ShapeCache::sharedGB2ShapeCache();
    Known& entry = known[id];
    // Asked several times a frame (the autopilot's view, the rocks): the table is searched by
    // name only when it has changed.
    if (entry.generation == 0 || entry.generation != shapes->getGeneration()) {
        const engine::ValueVector* polygons = shapes->findPolygons("main_road_" + std::to_string(id));
        entry = Known{shapes->getGeneration(), polygons != nullptr, polygons ? surfaceFrom(*polygons) : RoadSurface{}};
    }
    return entry.found ? entry.surface : kNone;
}

float roadSurfaceHeight(const RoadSprite& piece, float x)
{
    const std::vector<Vec2>& line = roadSurface(piece.getID()).line;
    const Vec2 origin = piece.getPosition();
    const float local = x - origin.x;
    if (line.empty() || local < line.front().x || local > line.back().x) {
        return -std::numeric_limits<float>::infinity();
    }
    auto hi = std::lower_bound(line.begin(), line.end(), local, [](const Vec2& p, float v) { return p.x < v; });
    if (hi == line.begin()) return origin.y + hi->y;
    const auto lo = hi - 1;
    // Between (0, 10) and (20, 30), local 5 gives t = 0.25 and a height of 15 above the origin.
    const float t = hi->x == lo->x ? 1.0f : (local - lo->x) / (hi->x - lo->x);
    return origin.y + lo->y + t * (hi->y - lo->y);
}

PieceJoin joinAfter(Vec2 previousEnd, const RoadSurface& surface)
{
    // The shift that brings the new start level with the old end. A previous end of (1000, 120)
    // and a start height of 50 give dy 70, position (999, 70), start (999.5, 120) and an end x of
    // 1638.5.
    const float dy = previousEnd.y - surface.start.y;
    PieceJoin join;
    join.position = Vec2(previousEnd.x - kPieceOverlap, dy);
    join.start = Vec2(previousEnd.x - kPieceOverlap / 2.0f, surface.start.y + dy);
    join.end = Vec2(join.start.x + kPieceWidth - kPieceOverlap, surface.end.y + dy);
    return join;
}
