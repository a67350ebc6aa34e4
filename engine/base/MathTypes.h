/*
 * Plain value types that keep their numbers in public fields. A Rect is built from a Vec2 and a
 * Size, and a Mat4 carries Vec2 points from one coordinate system to another. Default construction
 * gives zero for geometry, opaque white for colours and the identity for matrices. Comparisons are
 * exact, so floats that went through different calculations may differ where they look the same.
 */
#pragma once
// The engine's maths types: vectors, sizes, rectangles, colours and 4x4 matrices.

#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    // Declared here and defined in MathTypes.cpp, because a constexpr member of type Vec2 would
    // need the class to be complete already.
    static const Vec2 ZERO;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
};

using Point = Vec2;

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    // Explicit, so a size does not silently pass for a position; width becomes x and height
    // becomes y.
    explicit constexpr operator Vec2() const { return {width, height}; }

    static const Size ZERO;
};

// The origin is the minimum corner as long as the size is not negative. With a negative width
// getMaxX is below getMinX and containsPoint matches nothing.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
    constexpr float getMaxY() const { return origin.y + size.height; }

    constexpr bool containsPoint(const Vec2& p) const
    {
        // Edges count as inside: for the rectangle 0, 0, 10, 10 the point 10, 10 is contained, and
        // a point on the border shared by two rectangles is in both.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    /// Closed intersection: rectangles that share only an edge intersect.
    constexpr bool intersectsRect(const Rect& r) const
    {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }

    static const Rect ZERO;
};

struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE;
    static const Color3B BLACK;
    static const Color3B GRAY;
};

struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    static const Color4B WHITE;
    static const Color4B BLACK;
};

// Full intensity is 1 here, not 255 as in the byte colours, and values are stored without
// conversion or clamping.
struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

/// Column-major 4x4 matrix, as OpenGL takes it. Nodes use it for their 2D transforms.
struct Mat4 {
    // Each group of four is a column. m[0], m[1], m[4] and m[5] carry scale and rotation, m[12]
    // and m[13] the translation.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 identity() { return {}; }
    static Mat4 translation(float x, float y);
    static Mat4 orthographic(float left, float right, float bottom, float top);
    // a * b applies b first, then a, so a parent transform goes on the left of its child's.
    Mat4 operator*(const Mat4& o) const;
    /// The same product for two 2D affine transforms (only m[0], m[1], m[4], m[5], m[12], m[13] may
    /// differ from the identity), as node transforms are: a sixth of the work.
    Mat4 multiplyAffine(const Mat4& o) const
    {
        // r starts as the identity, which already fills the entries this product leaves alone.
        Mat4 r;
        r.m[0] = m[0] * o.m[0] + m[4] * o.m[1];
        r.m[1] = m[1] * o.m[0] + m[5] * o.m[1];
        r.m[4] = m[0] * o.m[4] + m[4] * o.m[5];
        r.m[5] = m[1] * o.m[4] + m[5] * o.m[5];
        // The added m[12] comes from the 1 that o holds in m[15]: scale 2 with tx 10, times a
        // translation of 3, gives 2 * 3 + 10 = 16.
        r.m[12] = m[0] * o.m[12] + m[4] * o.m[13] + m[12];
        r.m[13] = m[1] * o.m[12] + m[5] * o.m[13] + m[13];
        return r;
    }
    // Takes the point at z = 0 and w = 1, so the translation counts; there is no division by w,
    // which suits affine matrices only.
    Vec2 apply(const Vec2& p) const { return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]}; }
    Mat4 inverseAffine() const;
    bool operator==(const Mat4& o) const;
};

/// Rectangle `r` transformed by `t`, as the smallest axis-aligned rectangle holding its corners.
Rect rectApplyTransform(const Rect& r, const Mat4& t);

}  // namespace engine
