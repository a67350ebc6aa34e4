#include "RideViewBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "CarSprite.h"
#include "GB2ShapeCache-x.h"
#include "GameWorld.h"
#include "ItemSprite.h"
#include "MyContactListener.h"
#include "PhysicsScale.h"
#include "RoadSprite.h"

using engine::Vec2;

namespace {

constexpr float kFileToPoints = 0.5f;
constexpr float kRockBehindPt = 8.0f;   // a rock this far behind the rear wheel still counts as ahead
constexpr float kRockSightPt = 400.0f;  // how far ahead a player watches for rocks

/// The top edge of a piece, in points from its bottom-left corner: for each x the highest polygon point.
const std::vector<Vec2>& surfaceOf(int id)
{
    static std::map<int, std::vector<Vec2>> cache;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    std::map<float, float> top;
    const auto polygons = GB2ShapeCache::sharedGB2ShapeCache()->getPolygonsArray();
    const auto body = polygons.find("main_road_" + std::to_string(id));
    if (body != polygons.end()) {
        for (const engine::Value& polygon : body->second) {
            for (const engine::Value& text : polygon.asValueVector()) {
                Vec2 p;
                if (!parseShapePoint(text.asString(), p)) continue;
                auto [it, inserted] = top.emplace(p.x, p.y);
                if (!inserted) it->second = std::max(it->second, p.y);
            }
        }
    }
    std::vector<Vec2> line;
    for (const auto& [x, y] : top) line.emplace_back(x * kFileToPoints, y * kFileToPoints);
    return cache.emplace(id, std::move(line)).first->second;
}

float surfaceOfPieceAt(const RoadSprite* piece, float x)
{
    const std::vector<Vec2>& line = surfaceOf(piece->getID());
    const Vec2 origin = piece->getPosition();
    const float local = x - origin.x;
    if (line.empty() || local < line.front().x || local > line.back().x) {
        return -std::numeric_limits<float>::infinity();
    }
    auto hi = std::lower_bound(line.begin(), line.end(), local, [](const Vec2& p, float v) { return p.x < v; });
    if (hi == line.begin()) return origin.y + hi->y;
    const auto lo = hi - 1;
    const float t = hi->x == lo->x ? 1.0f : (local - lo->x) / (hi->x - lo->x);
    return origin.y + lo->y + t * (hi->y - lo->y);
}

}  // namespace

float roadSurfaceAt(const GameWorld& world, float x)
{
    float best = -std::numeric_limits<float>::infinity();
    if (const RoadSprite* start = world.getStartRoad()) best = std::max(best, surfaceOfPieceAt(start, x));
    for (const RoadSprite* piece : world.getRoads()) best = std::max(best, surfaceOfPieceAt(piece, x));
    return best;
}

RideView buildRideView(const GameWorld& world, int frame)
{
    RideView view;
    view.frame = frame;
    const CarSprite* car = world.getCar();
    if (!car || car->getIsDead() || !car->getCarBody()) return view;
    const b2Body* body = car->getCarBody();
    view.angleDeg = -car->getRotation();
    view.rateDegPerSec = body->GetAngularVelocity() * kDegreesPerRadian;
    view.speed = body->GetLinearVelocity().x;
    view.frontOnGround = world.getContactListener()->getRightWheelContact() > 0;
    view.rearOnGround = world.getContactListener()->getLeftWheelContact() > 0;

    const float rearX = car->getWheelLeftSprite()->getPositionX();
    const float base = roadSurfaceAt(world, rearX);
    for (int i = 0; i < RideView::kAheadCount; ++i) {
        const float h = roadSurfaceAt(world, rearX + RideView::kAheadStepPt * static_cast<float>(i));
        view.aheadPt[i] = std::isfinite(h) && std::isfinite(base) ? h - base : 0.0f;
    }
    float nearest = -1.0f;
    for (const ItemSprite* rock : world.getItems()) {
        const float d = rock->getPositionX() - rearX;
        if (d >= -kRockBehindPt && d < kRockSightPt && (nearest < 0.0f || d < nearest)) nearest = std::max(d, 0.0f);
    }
    view.rockAheadPt = nearest;
    return view;
}
