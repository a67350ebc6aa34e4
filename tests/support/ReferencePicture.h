// A plain software drawing of a frame's draw list, to hold what a renderer draws against.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/render/DrawList.h"

namespace engine {
class Texture2D;
}

/// Draws a draw list the plain way: every quad of every batch in painter's order as the two
/// triangles a GPU draws, its texture sampled linearly, its colour
/// blended with the factors it asks for, each pixel stored in 8 bits after each draw as a GPU's
/// framebuffer does. A pixel whose centre lies on an edge (within a GPU's snapping of corners) may
/// or may not be drawn by a real rasteriser: each channel keeps the range [low, high] of what it
/// may hold, and a line lights pixels near it only maybe.
class ReferencePicture {
public:
    /// RGBA, premultiplied, rows of `width` with v = 0 first, as uploaded.
    struct Texels {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };
    using TexelSource = std::function<const Texels*(const engine::Texture2D& texture)>;
    /// A fragment shader: the premultiplied colour it writes, from the interpolated colour and
    /// the texel sampled at the interpolated coordinates (white without a texture).
    using Shader = std::function<engine::Color4F(const engine::Color4F& colour, const engine::Color4F& texel)>;

    /// A picture of `width` x `height` pixels where design point p lands at origin + p * scale.
    ReferencePicture(int width, int height, engine::Vec2 origin, engine::Vec2 scale);

    /// The shader of the game's programs with this fragment source (the built-in ones are known).
    void addShader(const std::string& fragmentSource, Shader shader);
    void clear(const engine::Color4B& colour);
    /// Draws the list's items, primitives included. A custom command or a program without a known
    /// shader is a failure, named in `problems`.
    void draw(const engine::DrawList& list, const TexelSource& texels);

    /// Pixels of `rgba` (rows bottom-up, `width` x `height` from the picture's bottom-left) whose
    /// red, green or blue lies more than `tolerance` outside the picture's range there.
    struct Difference {
        int pixels = 0;
        int worst = 0;  // most any channel lay outside, of 255
        int x = -1;     // the first such pixel
        int y = -1;
        std::string describe() const;
    };
    Difference compare(const std::vector<uint8_t>& rgba, int tolerance) const;
    /// Pixels of two pictures of one size whose ranges lie more than `tolerance` apart.
    Difference compare(const ReferencePicture& other, int tolerance) const;
    /// Pixels where the picture is not exact (an edge through the pixel centre, a line nearby).
    int uncertainPixels() const;
    const std::vector<std::string>& problems() const { return problems_; }

private:
    struct Range {
        float low[4];
        float high[4];
    };
    struct Corner {
        float x, y;  // pixels
        engine::Color4F colour;
        float u, v;
    };
    void drawTriangle(const Corner& a, const Corner& b, const Corner& c, const Shader& shader, const Texels* texels,
                      const engine::BlendFunc& blend);
    void drawLine(engine::Vec2 from, engine::Vec2 to, const engine::Color4F& colour);
    void drawPoint(engine::Vec2 at, const engine::Color4F& colour);
    /// Blends a fragment into pixel (x, y); `maybe`: the pixel may also stay as it is.
    void blendInto(int x, int y, const engine::Color4F& source, const engine::BlendFunc& blend, bool maybe);
    const Shader* shaderOf(const engine::GLProgram* program, bool textured);
    engine::Vec2 toPixels(float x, float y, const engine::Mat4& modelView) const;

    int width_;
    int height_;
    engine::Vec2 origin_;
    engine::Vec2 scale_;
    std::vector<Range> pixels_;
    std::vector<uint8_t> uncertain_;
    std::map<std::string, Shader> shaders_;  // by built-in name or fragment source
    std::vector<std::string> problems_;
};
