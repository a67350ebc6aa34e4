/*
 * Draws Box2D's debug shapes straight through OpenGL ES 2 from client-side vertex arrays. Each
 * Draw method first calls prepare(), which sets up the GL state once per loaded transform, then
 * loads its points, sets a colour and issues the draw. The steps share one scratch buffer and the
 * state left in the GL context, so setTransform has to come first and other GL work must not slip
 * in between the draws.
 */
#include "GLESRender.h"

#include <GLES2/gl2.h>

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"

using engine::GLProgram;

namespace {
constexpr const char* kTag = "GLESDebugDraw";
constexpr int32 kCircleSegments = 16;
constexpr float kFillShade = 0.5f;   // fills: half the colour at half coverage
constexpr float kAxisLength = 0.4f;  // m, the axes of a body's transform
constexpr float kTwoPi = 6.2831853f;
}  // namespace

GLESDebugDraw::GLESDebugDraw(float ptmRatio) : ptmRatio_(ptmRatio)
{
    // A circle needs 2 x 16 = 32 floats and 34 are reserved, so drawing circles does not
    // reallocate.
    scratch_.reserve(2 * (kCircleSegments + 1));
}

void GLESDebugDraw::setTransform(const engine::Mat4* modelViewProjection)
{
    transform_ = modelViewProjection;
    // Forces the next draw to upload the matrix again, even when the pointer is the same but its
    // contents have changed.
    prepared_ = false;
}

bool GLESDebugDraw::prepare()
{
    // Tested before any GL call, so drawing without a transform never touches a context that may
    // not be current.
    if (!transform_) return false;
    if (prepared_) return true;
    // The backend links the built-in programs when it starts; no handle means no GL backend.
    GLProgram* program = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_U_COLOR);
    // prepared_ stays false here, so the next draw tries again.
    if (!program || program->backendHandle == 0) return false;
    const GLuint handle = program->backendHandle;
    // Must precede the uniform calls, which act on the program in use.
    glUseProgram(handle);
    glUniformMatrix4fv(glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_MVP_MATRIX), 1, GL_FALSE, transform_->m);
    colorLocation_ = glGetUniformLocation(handle, GLProgram::UNIFORM_NAME_COLOR);
    // u_color is premultiplied, like every colour the engine blends.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Client-side vertex arrays: the backend rebinds its own buffers after the command.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    prepared_ = true;
    return true;
}

void GLESDebugDraw::setColor(float r, float g, float b, float a)
{
    // Needs prepare() to have bound the program. The caller passes r, g and b already multiplied
    // by a.
    glUniform4f(colorLocation_, r, g, b, a);
}

void GLESDebugDraw::loadVertices(const b2Vec2* vertices, int32 count)
{
    scratch_.clear();
    for (int32 i = 0; i < count; ++i) {
        scratch_.push_back(vertices[i].x * ptmRatio_);
        scratch_.push_back(vertices[i].y * ptmRatio_);
    }
    // GL keeps only the address and reads the floats when drawing, so scratch_ must not change
    // between this call and drawArrays. A new load replaces the previous points.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, scratch_.data());
}

void GLESDebugDraw::loadCircle(const b2Vec2& center, float radius)
{
    b2Vec2 points[kCircleSegments];
    for (int32 i = 0; i < kCircleSegments; ++i) {
        // Sixteen even steps of 22.5 degrees: i = 4 gives a quarter turn, the point straight above
        // the centre. The start is not repeated, since a line loop closes itself.
        const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(kCircleSegments);
        points[i] = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
    }
    loadVertices(points, kCircleSegments);
}

void GLESDebugDraw::drawArrays(unsigned int mode, int32 count, const char* file, const char* function, int line)
{
    glDrawArrays(mode, 0, count);
    // GL error flags stay set until they are read, so the error reported here may come from an
    // earlier call than this draw.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        engine::log(engine::LogPriority::Error, kTag, "OpenGL error 0x%04X in %s %s %d\n", error, file, function,
                    line);
    }
}

void GLESDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!prepare()) return;
    loadVertices(vertices, vertexCount);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINE_LOOP, vertexCount, __FILE__, __func__, __LINE__);
}

// A fan fills the outline correctly because Box2D polygons are convex. The outline goes on top of
// the fill and reuses the vertices already loaded.
void GLESDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    if (!prepare()) return;
    loadVertices(vertices, vertexCount);
    // Colour and coverage are halved together to stay premultiplied: full red becomes (0.5, 0, 0,
    // 0.5) and lets half of the background through.
    setColor(color.r * kFillShade, color.g * kFillShade, color.b * kFillShade, kFillShade);
    drawArrays(GL_TRIANGLE_FAN, vertexCount, __FILE__, __func__, __LINE__);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINE_LOOP, vertexCount, __FILE__, __func__, __LINE__);
}

void GLESDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    if (!prepare()) return;
    loadCircle(center, radius);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINE_LOOP, kCircleSegments, __FILE__, __func__, __LINE__);
}

void GLESDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color)
{
    if (!prepare()) return;
    loadCircle(center, radius);
    setColor(color.r * kFillShade, color.g * kFillShade, color.b * kFillShade, kFillShade);
    drawArrays(GL_TRIANGLE_FAN, kCircleSegments, __FILE__, __func__, __LINE__);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINE_LOOP, kCircleSegments, __FILE__, __func__, __LINE__);
    // The spoke makes the body's rotation visible, which a plain circle would hide. It is drawn in
    // the outline colour still set from above.
    const b2Vec2 spoke[2] = {center, center + radius * axis};
    loadVertices(spoke, 2);
    drawArrays(GL_LINES, 2, __FILE__, __func__, __LINE__);
}

void GLESDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    if (!prepare()) return;
    const b2Vec2 ends[2] = {p1, p2};
    loadVertices(ends, 2);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINES, 2, __FILE__, __func__, __LINE__);
}

void GLESDebugDraw::DrawTransform(const b2Transform& xf)
{
    if (!prepare()) return;
    // The x axis is red and the y axis green, both turned with the body. With a ptmRatio of 32
    // each is 0.4 x 32 = 12.8 points long.
    const b2Vec2 xAxis[2] = {xf.p, xf.p + kAxisLength * xf.q.GetXAxis()};
    loadVertices(xAxis, 2);
    setColor(1.0f, 0.0f, 0.0f, 1.0f);
    drawArrays(GL_LINES, 2, __FILE__, __func__, __LINE__);
    const b2Vec2 yAxis[2] = {xf.p, xf.p + kAxisLength * xf.q.GetYAxis()};
    loadVertices(yAxis, 2);
    setColor(0.0f, 1.0f, 0.0f, 1.0f);
    drawArrays(GL_LINES, 2, __FILE__, __func__, __LINE__);
}

// The size goes unused because in OpenGL ES 2 the vertex shader decides how large a point is.
void GLESDebugDraw::DrawPoint(const b2Vec2& p, float /*size*/, const b2Color& color)
{
    if (!prepare()) return;
    loadVertices(&p, 1);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_POINTS, 1, __FILE__, __func__, __LINE__);
}

void GLESDebugDraw::DrawAABB(const b2AABB* aabb, const b2Color& color)
{
    if (!prepare()) return;
    // The corners go round the box in order; any other order would make the line loop cross
    // itself.
    const b2Vec2 corners[4] = {aabb->lowerBound, b2Vec2(aabb->upperBound.x, aabb->lowerBound.y), aabb->upperBound,
                               b2Vec2(aabb->lowerBound.x, aabb->upperBound.y)};
    loadVertices(corners, 4);
    setColor(color.r, color.g, color.b, 1.0f);
    drawArrays(GL_LINE_LOOP, 4, __FILE__, __func__, __LINE__);
}
