/*
 * Turns the state of a running world into the few numbers a rider decides by. The bicycle's motion
 * and wheel contacts are read first. The rear wheel's x then serves as the origin for both the
 * road samples and the distance to the next rock, so the two can be compared directly.
 */
#include "Game/RideViewBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Game/GameWorld.h"
#include "Game/Object/CarSprite.h"
#include "Game/Object/ItemSprite.h"
#include "Game/Object/MyContactListener.h"
#include "Game/Object/PhysicsScale.h"
#include "Game/Object/RoadSprite.h"
#include "Game/RoadSurface.h"

namespace {

constexpr float kRockBehindPt = 8.0f;   // a rock this far behind the rear wheel still counts as ahead
constexpr float kRockSightPt = 400.0f;  // how far ahead a player watches for rocks

}  // namespace

float roadSurfaceAt(const GameWorld& world, float x)
{
    // Minus infinity lets the first real piece win and remains as the answer where no piece covers
    // x.
    float best = -std::numeric_limits<float>::infinity();
    if (const RoadSprite* start = world.getStartRoad()) best = std::max(best, roadSurfaceHeight(*start, x));
    for (const RoadSprite* piece : world.getRoads()) best = std::max(best, roadSurfaceHeight(*piece, x));
    return best;
}

RideView buildRideView(const GameWorld& world, int frame)
{
    RideView view;
    view.frame = frame;
    const CarSprite* car = world.getCar();
    // Without a live bicycle only the frame number is filled in; the rest keeps its defaults.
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
        // Over a gap either height may be infinite, and the difference would be infinite or NaN,
        // so a gap reads as level road.
        view.aheadPt[i] = std::isfinite(h) && std::isfinite(base) ? h - base : 0.0f;
    }
    float nearest = -1.0f;
    for (const ItemSprite* rock : world.getItems()) {
        const float d = rock->getPositionX() - rearX;
        // A rock 5 points behind the rear wheel gives d = -5 and is stored as 0, which keeps
        // negative values free to mean that no rock is in sight.
        if (d >= -kRockBehindPt && d < kRockSightPt && (nearest < 0.0f || d < nearest)) nearest = std::max(d, 0.0f);
    }
    view.rockAheadPt = nearest;
    return view;
}
