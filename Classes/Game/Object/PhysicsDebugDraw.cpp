/*
 * Turns Box2D's debug shapes into coloured line, triangle and point batches on the current target
 * command. Each public draw returns at once without a target; otherwise it breaks its shape down
 * through the outline, fill and segment helpers, which scale metres to points as they add. Those
 * helpers use the target unchecked, so a new draw method must make the same test first.
 */
#include "Game/Object/PhysicsDebugDraw.h"

#include <cmath>

using engine::Color4F;
using engine::PrimitiveCommand;
using engine::Vec2;

namespace {
constexpr int32 kCircleSegments = 16;
constexpr float kFillShade = 0.5f;   // fills: half the colour at half coverage
constexpr float kAxisLength = 0.4f;  // m, the axes of a body's transform
constexpr float kTwoPi = 6.2831853f;

/// Outlines are opaque; colours are premultiplied, like every colour the engine blends.
Color4F outline(const b2Color& c)
{
    return Color4F(c.r, c.g, c.b, 1.0f);
}

// Colour and alpha shrink by the same factor: (0.8, 0.4, 0.2) becomes (0.4, 0.2, 0.1) with alpha
// 0.5. The alpha Box2D passes is ignored.
Color4F fill(const b2Color& c)
{
    return Color4F(c.r * kFillShade, c.g * kFillShade, c.b * kFillShade, kFillShade);
}

void circlePoints(const b2Vec2& center, float radius, b2Vec2 (&points)[kCircleSegments])
{
    for (int32 i = 0; i < kCircleSegments; ++i) {
        // Steps of 22.5 degrees, starting on the positive x axis; the start point is not repeated
        // at the end, as the outline closes itself.
        const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(kCircleSegments);
        points[i] = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
    }
}
}  // namespace

void PhysicsDebugDraw::addOutline(const b2Vec2* vertices, int32 count, const Color4F& color)
{
    // The remainder joins the last vertex back to the first: four vertices give 0-1, 1-2, 2-3 and
    // 3-0.
    for (int32 i = 0; i < count; ++i) addSegment(vertices[i], vertices[(i + 1) % count], color);
}

void PhysicsDebugDraw::addFill(const b2Vec2* vertices, int32 count, const Color4F& color)
{
    // Every triangle shares vertex 0, which fills correctly only for convex shapes. Five vertices
    // give 0-1-2, 0-2-3 and 0-3-4; fewer than three give nothing.
    for (int32 i = 1; i + 1 < count; ++i) {
        const Vec2 triangle[3] = {toPoints(vertices[0]), toPoints(vertices[i]), toPoints(vertices[i + 1])};
        target_->add(PrimitiveCommand::Mode::Triangles, color, triangle, 3);
    }
}

void PhysicsDebugDraw::addSegment(const b2Vec2& from, const b2Vec2& to, const Color4F& color)
{
    const Vec2 ends[2] = {toPoints(from), toPoints(to)};
    target_->add(PrimitiveCommand::Mode::Lines, color, ends, 2);
}

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!target_) return;
    addOutline(vertices, vertexCount, outline(color));
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!target_) return;
    // The fill is added before the outline, so the edge comes later in the command.
    addFill(vertices, vertexCount, fill(color));
    addOutline(vertices, vertexCount, outline(color));
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    if (!target_) return;
    b2Vec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    addOutline(points, kCircleSegments, outline(color));
}

void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color)
{
    if (!target_) return;
    b2Vec2 points[kCircleSegments];
    circlePoints(center, radius, points);
    addFill(points, kCircleSegments, fill(color));
    addOutline(points, kCircleSegments, outline(color));
    // The spoke from the centre makes the circle's rotation visible; with a unit axis it ends on
    // the rim.
    addSegment(center, center + radius * axis, outline(color));
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    if (!target_) return;
    addSegment(p1, p2, outline(color));
}

void PhysicsDebugDraw::DrawTransform(const b2Transform& xf)
{
    if (!target_) return;
    // The body's x axis is red and its y axis green, both starting at the body's origin.
    addSegment(xf.p, xf.p + kAxisLength * xf.q.GetXAxis(), Color4F(1.0f, 0.0f, 0.0f, 1.0f));
    addSegment(xf.p, xf.p + kAxisLength * xf.q.GetYAxis(), Color4F(0.0f, 1.0f, 0.0f, 1.0f));
}

void PhysicsDebugDraw::DrawPoint(const b2Vec2& p, float /*size*/, const b2Color& color)
{
    if (!target_) return;
    const Vec2 point = toPoints(p);
    target_->add(PrimitiveCommand::Mode::Points, outline(color), &point, 1);
}

void PhysicsDebugDraw::DrawAABB(const b2AABB* aabb, const b2Color& color)
{
    if (!target_) return;
    // The corners go round the box from the lower left; another order would draw diagonals instead
    // of sides.
    const b2Vec2 corners[4] = {aabb->lowerBound, b2Vec2(aabb->upperBound.x, aabb->lowerBound.y), aabb->upperBound,
                               b2Vec2(aabb->lowerBound.x, aabb->upperBound.y)};
    addOutline(corners, 4, outline(color));
}
