/*
 * Defines the named constants and the longer matrix and rectangle maths. Matrices are stored by
 * column, so the entry at row r, column c is m[c * 4 + r], and a product applies its right operand
 * first. The inverse reads just the 2D part.
 */
#include "engine/base/MathTypes.h"

#include <algorithm>

namespace engine {

const Vec2 Vec2::ZERO{0.0f, 0.0f};
const Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
const Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0.0f};
const Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1.0f};
const Vec2 Vec2::ANCHOR_TOP_RIGHT{1.0f, 1.0f};
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1.0f, 0.5f};
const Size Size::ZERO{0.0f, 0.0f};
const Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};
const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color3B Color3B::GRAY{166, 166, 166};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};

Mat4 Mat4::translation(float x, float y)
{
    Mat4 t;
    t.m[12] = x;
    t.m[13] = y;
    return t;
}

Mat4 Mat4::orthographic(float left, float right, float bottom, float top)
{
    Mat4 o;
    // Maps left..right and bottom..top onto -1..1: with left 0 and right 960, m[0] is 2 / 960 and
    // m[12] is -1, so x = 480 lands on 0.
    o.m[0] = 2.0f / (right - left);
    o.m[5] = 2.0f / (top - bottom);
    o.m[10] = -1.0f;
    o.m[12] = -(right + left) / (right - left);
    o.m[13] = -(top + bottom) / (top - bottom);
    return o;
}

Mat4 Mat4::operator*(const Mat4& o) const
{
    Mat4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

Mat4 Mat4::inverseAffine() const
{
    // 2D affine part only: [a c tx; b d ty].
    const float a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13];
    const float det = a * d - b * c;
    Mat4 r;
    // A transform that flattens the plane has no inverse; the caller gets the identity.
    if (det == 0.0f) return r;
    const float inv = 1.0f / det;
    r.m[0] = d * inv;
    r.m[1] = -b * inv;
    r.m[4] = -c * inv;
    r.m[5] = a * inv;
    // Undoes the translation in the inverse's own scale: for scale 2 and tx 10 it is -20 / 4 = -5,
    // so 3 goes to 16 and back to 8 - 5 = 3.
    r.m[12] = (c * ty - d * tx) * inv;
    r.m[13] = (b * tx - a * ty) * inv;
    return r;
}

bool Mat4::operator==(const Mat4& o) const
{
    return std::equal(m, m + 16, o.m);
}

Rect rectApplyTransform(const Rect& r, const Mat4& t)
{
    const Vec2 corners[4] = {t.apply({r.getMinX(), r.getMinY()}), t.apply({r.getMaxX(), r.getMinY()}),
                             t.apply({r.getMinX(), r.getMaxY()}), t.apply({r.getMaxX(), r.getMaxY()})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    // A rotation or mirroring can make any corner the outermost, so all four are compared.
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace engine
