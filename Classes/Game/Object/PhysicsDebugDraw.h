#pragma once

#include <box2d/box2d.h>

#include "engine/base/MathTypes.h"
#include "engine/render/Renderer.h"

/// Box2D's debug drawing as lines, triangles and points for the engine's renderer. Coordinates
/// come in metres and are collected in points (metres x ptmRatio).
///
/// It collects only while a target command is set, which B2DebugDrawLayer does while it is
/// drawn; any other call (the world's own debug drawing in its update) adds nothing.
class PhysicsDebugDraw : public b2Draw {
public:
    explicit PhysicsDebugDraw(float ptmRatio) : ptmRatio_(ptmRatio) {}

    /// The command the draws that follow add to; borrowed, nullptr stops collecting.
    void setTarget(engine::PrimitiveCommand* command) { target_ = command; }
    engine::PrimitiveCommand* getTarget() const { return target_; }
    float getPtmRatio() const { return ptmRatio_; }

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
    void DrawAABB(const b2AABB* aabb, const b2Color& color);
    /// The overlay shows no text.
    void DrawString(int /*x*/, int /*y*/, const char* /*format*/, ...) {}

private:
    engine::Vec2 toPoints(const b2Vec2& metres) const { return {metres.x * ptmRatio_, metres.y * ptmRatio_}; }
    /// The closed outline through `vertices`, as line pairs.
    void addOutline(const b2Vec2* vertices, int32 count, const engine::Color4F& color);
    /// The convex polygon filled, as a fan of triangles.
    void addFill(const b2Vec2* vertices, int32 count, const engine::Color4F& color);
    void addSegment(const b2Vec2& from, const b2Vec2& to, const engine::Color4F& color);

    float ptmRatio_;
    engine::PrimitiveCommand* target_ = nullptr;
};
