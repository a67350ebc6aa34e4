/*
 * Converts between physics metres and the engine's points at one fixed scale, and finds the node
 * behind a body.
 */
#pragma once

#include <box2d/box2d.h>

#include "engine/base/MathTypes.h"
#include "engine/scene/Node.h"

constexpr float kPointsPerMeter = 32.0f;
constexpr float kDegreesPerRadian = 57.29578f;

// The inverse of toPoints: 640 points make 20 m.
inline b2Vec2 toMetres(const engine::Vec2& points)
{
    return {points.x / kPointsPerMeter, points.y / kPointsPerMeter};
}
inline engine::Vec2 toPoints(const b2Vec2& metres)
{
    return {metres.x * kPointsPerMeter, metres.y * kPointsPerMeter};
}

/// The node a body carries as user data, or nullptr.
inline engine::Node* nodeOf(const b2Body* body)
{
    return body ? reinterpret_cast<engine::Node*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
