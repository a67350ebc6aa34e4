#pragma once

#include <box2d/box2d.h>

#include <vector>

#include "engine/base/MathTypes.h"

/// Box2D's debug drawing in OpenGL ES 2, with the engine's position-only program coloured by
/// "u_color". Coordinates come in metres and are drawn in points (metres x ptmRatio).
///
/// It draws only while a transform is loaded, which B2DebugDrawLayer does inside its render
/// command, where the GL context is current; any other call (the world's own debug drawing in its
/// update, a headless run) draws nothing.
class GLESDebugDraw : public b2Draw {
public:
    explicit GLESDebugDraw(float ptmRatio);

    /// Projection x model-view in points for the draws that follow; borrowed, nullptr stops drawing.
    void setTransform(const engine::Mat4* modelViewProjection);
    const engine::Mat4* getTransform() const { return transform_; }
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
    /// Binds the program and matrix on the first draw after setTransform; false when nothing can draw.
    bool prepare();
    void setColor(float r, float g, float b, float a);
    /// Loads `count` points (metres) into the client-side vertex array, converted to points.
    void loadVertices(const b2Vec2* vertices, int32 count);
    void loadCircle(const b2Vec2& center, float radius);
    /// Draws, then logs any OpenGL error with the calling file, function and line.
    void drawArrays(unsigned int mode, int32 count, const char* file, const char* function, int line);

    float ptmRatio_;
    const engine::Mat4* transform_ = nullptr;
    bool prepared_ = false;
    int colorLocation_ = -1;
    std::vector<float> scratch_;  // x, y pairs in points
};
