#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/MathTypes.h"

namespace engine {

class GLProgram;
class Texture2D;

/// One corner of a quad: position in design points, premultiplied colour, texture coordinates.
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    Color4B color;
    float u = 0.0f;
    float v = 0.0f;
};

/// GL blend factors (GL enum values), premultiplied alpha by default.
struct BlendFunc {
    uint32_t src = 1;       // GL_ONE
    uint32_t dst = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
    /// Source replaces destination: the backend turns blending off (opaque art).
    static const BlendFunc DISABLED;
};

/// A run of the draw list: quads that follow each other with one texture, program and blend
/// (one draw call), or one custom or primitive command.
struct DrawItem {
    enum class Kind { Quads, Custom, Primitives };
    Kind kind = Kind::Quads;
    const Texture2D* texture = nullptr;  // nullptr: untextured colour quads
    GLProgram* program = nullptr;
    BlendFunc blend;
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
    uint32_t customIndex = 0;  // into the custom or the primitive commands, by kind

    /// Whether quads of `other` draw with the same state, and so may share its draw call.
    bool drawsLike(const DrawItem& other) const
    {
        return kind == Kind::Quads && other.kind == Kind::Quads && texture == other.texture &&
               program == other.program && blend == other.blend;
    }
};

struct CustomCommand {
    Mat4 modelView;  // the node's transform in design points
    std::function<void(const Mat4& modelView)> draw;
};

/// Lines, triangles and points in flat colours, in the node's space (development overlays such as
/// the physics debug drawing). Drawn in the order of their runs, blended premultiplied.
struct PrimitiveCommand {
    enum class Mode { Lines, Triangles, Points };  // pairs, triples, single points
    struct Run {
        Mode mode = Mode::Lines;
        Color4F color;  // premultiplied
        uint32_t first = 0;
        uint32_t count = 0;  // points
    };
    Mat4 modelView;  // the node's transform in design points
    std::vector<Vec2> points;
    std::vector<Run> runs;
    /// Names the command in the log line of a GL error its drawing leaves.
    const char* what = "primitives";

    /// Appends `count` points as one run, joined with the last run when mode and colour match.
    void add(Mode mode, const Color4F& color, const Vec2* from, uint32_t count);
};

/// A frame's drawing in painter's order: the items, the quads' corners they point into (four a
/// quad: bottom-left, bottom-right, top-left, top-right) and the commands.
struct DrawList {
    std::vector<DrawItem> items;
    std::vector<Vertex> vertices;
    std::vector<CustomCommand> customs;
    std::vector<PrimitiveCommand> primitives;

    /// Empties the list; the vectors keep their capacity, so a steady scene allocates nothing.
    void clear();
    Vertex* quad(uint32_t index) { return vertices.data() + static_cast<std::size_t>(index) * 4; }
    const Vertex* quad(uint32_t index) const { return vertices.data() + static_cast<std::size_t>(index) * 4; }
};

/// An axis-aligned box in design points.
struct Box {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;

    /// The box around a quad's four corners.
    static Box around(const Vertex* quad);
    /// Boxes that only touch do not overlap.
    bool overlaps(const Box& other) const
    {
        return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
    }
    bool contains(const Box& other) const
    {
        return left <= other.left && other.right <= right && bottom <= other.bottom && other.top <= top;
    }
};

}  // namespace engine
