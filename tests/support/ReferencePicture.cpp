/*
 * Rasterises a draw list on the CPU and compares the result with a renderer's pixels or with
 * another such picture. draw() turns quads and primitives into triangles, lines and points in
 * pixel space; these find the pixel centres they cover and pass each fragment to blendInto(),
 * which updates that pixel's low and high bounds. Items are blended over what earlier ones left,
 * so their order matters, and clear() starts a new picture. What cannot be drawn is skipped and
 * noted in problems_, so a test should look there as well as at the comparison.
 */
#include "support/ReferencePicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/GLProgram.h"
#include "engine/render/Texture2D.h"

using namespace engine;

namespace {

// A GPU snaps corners to a grid of 1/256 pixel or finer: a pixel centre this close to an edge
// may land on either side of it.
constexpr float kEdgeSlack = 1.0f / 64.0f;  // pixels
// What a line or a point may light: pixels whose centre lies this close to it.
constexpr float kLineReach = 1.0f;  // pixels

float toUnit(uint8_t value)
{
    return static_cast<float>(value) / 255.0f;
}

// Rounds to the nearest of 256 levels: 0.5 becomes 127.5, then 128, and returns as 128/255.
// Out-of-range values are clamped first.
float quantised(float value)
{
    return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

// Linear filtering, clamped to the edge, as the backend samples.
Color4F sample(const ReferencePicture::Texels& texels, float u, float v)
{
    // Clamping the indices repeats the border texels for coordinates outside the texture.
    const auto at = [&](int x, int y) {
        x = std::clamp(x, 0, texels.width - 1);
        y = std::clamp(y, 0, texels.height - 1);
        const uint8_t* p = &texels.rgba[(static_cast<std::size_t>(y) * texels.width + x) * 4];
        return Color4F(toUnit(p[0]), toUnit(p[1]), toUnit(p[2]), toUnit(p[3]));
    };
    const float tx = u * static_cast<float>(texels.width);
    const float ty = v * static_cast<float>(texels.height);
    // Texel centres lie at half coordinates, hence the shift. With width 4 and u = 0.5, x is 1.5,
    // so texels 1 and 2 count half each. With u = 0, x is -0.5; floor gives -1, which at() clamps
    // to texel 0. A plain cast would round towards zero and make the fraction negative.
    const float x = tx - 0.5f, y = ty - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const Color4F c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
    const auto mix = [&](float a, float b, float c, float d) {
        return (a * (1.0f - fx) + b * fx) * (1.0f - fy) + (c * (1.0f - fx) + d * fx) * fy;
    };
    return Color4F(mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
                   mix(c00.a, c10.a, c01.a, c11.a));
}

// GL blend factor `factor` for channel `channel` (3: alpha) of source `s` over destination `d`.
float factorOf(uint32_t factor, int channel, const float* s, const float* d, bool* known)
{
    switch (factor) {
    case 0: return 0.0f;                    // GL_ZERO
    case 1: return 1.0f;                    // GL_ONE
    case 0x0300: return s[channel];         // GL_SRC_COLOR
    case 0x0301: return 1.0f - s[channel];  // GL_ONE_MINUS_SRC_COLOR
    case 0x0302: return s[3];               // GL_SRC_ALPHA
    case 0x0303: return 1.0f - s[3];        // GL_ONE_MINUS_SRC_ALPHA
    case 0x0304: return d[3];               // GL_DST_ALPHA
    case 0x0305: return 1.0f - d[3];        // GL_ONE_MINUS_DST_ALPHA
    case 0x0306: return d[channel];         // GL_DST_COLOR
    case 0x0307: return 1.0f - d[channel];  // GL_ONE_MINUS_DST_COLOR
    default: *known = false; return 0.0f;
    }
}

// Twice the signed area of triangle a, b, p: positive when p lies to the left of a to b with y
// upwards. Dividing by the length of a-b gives the distance of p from that line. For a = (0, 0), b
// = (4, 0), p = (0, 3) it is 12, and 12 / 4 = 3.
float edge(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

float distanceToSegment(Vec2 p, Vec2 a, Vec2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // t is the position along the segment of the point nearest to p, clamped to its ends. A
    // segment of zero length takes t = 0 and so gives the distance to a, which drawPoint relies
    // on.
    const float t = length2 > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}
}  // namespace

std::string ReferencePicture::Difference::describe() const
{
    char text[160];
    std::snprintf(text, sizeof text, "%d pixels off, by up to %d, the first at (%d, %d) from the bottom-left", pixels,
                  worst, x, y);
    return text;
}

ReferencePicture::ReferencePicture(int width, int height, Vec2 origin, Vec2 scale)
    : width_(width),
      height_(height),
      origin_(origin),
      scale_(scale),
      pixels_(static_cast<std::size_t>(width) * height),
      uncertain_(static_cast<std::size_t>(width) * height, 0)
{
    // Built-in programs are keyed by name, others by their fragment source, and shaderOf() looks
    // them up the same way.
    shaders_[GLProgram::SHADER_POSITION_TEXTURE_COLOR] = [](const Color4F& c, const Color4F& t) {
        return Color4F(c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a);
    };
    shaders_[GLProgram::SHADER_POSITION_COLOR] = [](const Color4F& c, const Color4F&) { return c; };
    clear(Color4B::BLACK);
}

void ReferencePicture::addShader(const std::string& fragmentSource, Shader shader)
{
    shaders_[fragmentSource] = std::move(shader);
}

void ReferencePicture::clear(const Color4B& colour)
{
    const uint8_t c[4] = {colour.r, colour.g, colour.b, colour.a};
    for (Range& range : pixels_) {
        // Equal bounds mean the pixel is known exactly. Problems noted earlier are kept.
        for (int i = 0; i < 4; ++i) range.low[i] = range.high[i] = toUnit(c[i]);
    }
    std::fill(uncertain_.begin(), uncertain_.end(), 0);
}

Vec2 ReferencePicture::toPixels(float x, float y, const Mat4& modelView) const
{
    const Vec2 p = modelView.apply(Vec2(x, y));
    // The model view acts in design points, before the change to pixels. With origin (0, 0) and
    // scale (2, 2), a transformed point (10, 20) lands at (20, 40).
    return Vec2(origin_.x + p.x * scale_.x, origin_.y + p.y * scale_.y);
}

const ReferencePicture::Shader* ReferencePicture::shaderOf(const GLProgram* program, bool textured)
{
    // An item without a program gets the built-in one that suits it, chosen by whether it has a
    // texture.
    if (!program) {
        program = GLProgram::getBuiltin(textured ? GLProgram::SHADER_POSITION_TEXTURE_COLOR
                                                 : GLProgram::SHADER_POSITION_COLOR);
    }
    const auto known = shaders_.find(program->isBuiltin() ? program->getBuiltinName() : program->getFragmentSource());
    // The map does not move its elements, so the pointer stays good when other shaders are added.
    if (known != shaders_.end()) return &known->second;
    problems_.push_back("no reference shader for program " + std::to_string(program->getId()));
    return nullptr;
}

void ReferencePicture::draw(const DrawList& list, const TexelSource& texels)
{
    const std::vector<Vertex>& vertices = list.vertices;
    for (const DrawItem& item : list.items) {
        if (item.kind == DrawItem::Kind::Custom) {
            problems_.push_back("a custom command has no reference drawing");
            continue;
        }
        if (item.kind == DrawItem::Kind::Primitives) {
            // at() throws on an index outside the list instead of reading past its end.
            const PrimitiveCommand& command = list.primitives.at(item.customIndex);
            for (const PrimitiveCommand::Run& run : command.runs) {
                const Vec2* p = command.points.data() + run.first;
                const auto at = [&](uint32_t i) { return toPixels(p[i].x, p[i].y, command.modelView); };
                if (run.mode == PrimitiveCommand::Mode::Lines) {
                    for (uint32_t i = 0; i + 1 < run.count; i += 2) drawLine(at(i), at(i + 1), run.color);
                } else if (run.mode == PrimitiveCommand::Mode::Points) {
                    for (uint32_t i = 0; i < run.count; ++i) drawPoint(at(i), run.color);
                } else {
                    static const Shader flat = [](const Color4F& c, const Color4F&) { return c; };
                    // Three points make one triangle, and one or two left over are ignored.
                    for (uint32_t i = 0; i + 2 < run.count; i += 3) {
                        Corner corner[3];
                        for (uint32_t k = 0; k < 3; ++k) {
                            const Vec2 q = at(i + k);
                            corner[k] = Corner{q.x, q.y, run.color, 0.0f, 0.0f};
                        }
                        drawTriangle(corner[0], corner[1], corner[2], flat, nullptr, BlendFunc::ALPHA_PREMULTIPLIED);
                    }
                }
            }
            continue;
        }
        const Shader* shader = shaderOf(item.program, item.texture != nullptr);
        // shaderOf() has already noted the problem, so the item is only skipped.
        if (!shader) continue;
        const Texels* pictures = item.texture ? texels(*item.texture) : nullptr;
        if (item.texture && !pictures) {
            problems_.push_back("no texels of texture " + item.texture->getKey());
            continue;
        }
        for (uint32_t q = 0; q < item.quadCount; ++q) {
            // Each quad owns four consecutive vertices, so quad 3 starts at vertex 12.
            const Vertex* quad = vertices.data() + static_cast<std::size_t>(item.firstQuad + q) * 4;
            Corner corner[4];
            for (int k = 0; k < 4; ++k) {
                const Vertex& v = quad[k];
                // Only the change to pixels is applied here: quad vertices carry no model view of
                // their own in the list.
                const Vec2 p = toPixels(v.x, v.y, Mat4::identity());
                corner[k] = Corner{p.x, p.y,
                                   Color4F(toUnit(v.color.r), toUnit(v.color.g), toUnit(v.color.b), toUnit(v.color.a)),
                                   v.u, v.v};
            }
            // As the backend's indices: 0-1-2 and 2-1-3.
            drawTriangle(corner[0], corner[1], corner[2], *shader, pictures, item.blend);
            drawTriangle(corner[2], corner[1], corner[3], *shader, pictures, item.blend);
        }
    }
}

void ReferencePicture::drawTriangle(const Corner& a, const Corner& b, const Corner& c, const Shader& shader,
                                    const Texels* texels, const BlendFunc& blend)
{
    float area = edge(a.x, a.y, b.x, b.y, c.x, c.y);
    // Three corners on one line cover nothing. Leaving here also keeps the divisions by the area
    // and by the side lengths below from dividing by zero.
    if (area == 0.0f) return;
    const Corner* p[3] = {&a, &b, &c};
    if (area < 0.0f) {
        // Swapping two corners reverses the winding, so that the inside is on the positive side of
        // all three edges. Triangles of either winding are therefore drawn. Weights stay with
        // their corners because everything below reads them through p.
        std::swap(p[1], p[2]);
        area = -area;
    }
    // The box is one pixel wider than the triangle, to include centres just outside an edge, and
    // is cut to the picture. For a triangle wholly off the picture the first index exceeds the
    // last and the loops do nothing.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}) - 1.0f)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}) + 1.0f)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}) - 1.0f)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}) + 1.0f)));
    float lengths[3];
    for (int e = 0; e < 3; ++e) {
        const Corner& from = *p[(e + 1) % 3];
        const Corner& to = *p[(e + 2) % 3];
        lengths[e] = std::hypot(to.x - from.x, to.y - from.y);
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float w[3];
            bool outside = false, onEdge = false;
            for (int e = 0; e < 3; ++e) {
                // Weight of corner e: the edge across from it.
                const Corner& from = *p[(e + 1) % 3];
                const Corner& to = *p[(e + 2) % 3];
                // The three weights add up to the area, so divided by it they sum to 1. For
                // corners (0, 0), (4, 0), (0, 4) the area value is 16, and the centre (0.5, 0.5)
                // gets 12, 2 and 2, or 0.75, 0.125 and 0.125.
                w[e] = edge(from.x, from.y, to.x, to.y, px, py);
                const float distance = w[e] / lengths[e];
                // A centre outside by no more than the slack is still drawn, but only as "maybe".
                // Being clearly outside any one edge rules the pixel out, even if it is close to
                // another.
                if (distance < -kEdgeSlack) outside = true;
                if (std::fabs(distance) <= kEdgeSlack) onEdge = true;
            }
            if (outside) continue;
            const float wa = w[0] / area, wb = w[1] / area, wc = w[2] / area;
            const auto mix = [&](float va, float vb, float vc) { return va * wa + vb * wb + vc * wc; };
            const Color4F colour(mix(p[0]->colour.r, p[1]->colour.r, p[2]->colour.r),
                                 mix(p[0]->colour.g, p[1]->colour.g, p[2]->colour.g),
                                 mix(p[0]->colour.b, p[1]->colour.b, p[2]->colour.b),
                                 mix(p[0]->colour.a, p[1]->colour.a, p[2]->colour.a));
            const Color4F texel = texels
                                      ? sample(*texels, mix(p[0]->u, p[1]->u, p[2]->u), mix(p[0]->v, p[1]->v, p[2]->v))
                                      : Color4F(1.0f, 1.0f, 1.0f, 1.0f);
            // Values mixed at a centre just outside an edge can leave 0 to 1 slightly; blendInto()
            // clamps them.
            blendInto(x, y, shader(colour, texel), blend, onEdge);
        }
    }
}

void ReferencePicture::drawLine(Vec2 from, Vec2 to, const Color4F& colour)
{
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(from.x, to.x) - kLineReach)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(from.x, to.x) + kLineReach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - kLineReach)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(from.y, to.y) + kLineReach)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Vec2 centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Each pixel is blended at most once per line, and only as "maybe", so a line widens
            // ranges without ever fixing a pixel's value.
            if (distanceToSegment(centre, from, to) <= kLineReach) {
                blendInto(x, y, colour, BlendFunc::ALPHA_PREMULTIPLIED, true);
            }
        }
    }
}

void ReferencePicture::drawPoint(Vec2 at, const Color4F& colour)
{
    // A line of zero length: it may light the pixels whose centre lies within kLineReach of the
    // point.
    drawLine(at, at, colour);
}

// Blends the fragment over both ends of the pixel's range and makes a new range from the two
// results. The pixel is written only after both are complete, so an unknown blend factor leaves it
// unchanged.
void ReferencePicture::blendInto(int x, int y, const Color4F& fragment, const BlendFunc& blend, bool maybe)
{
    const std::size_t index = static_cast<std::size_t>(y) * width_ + x;
    Range& range = pixels_[index];
    const float s[4] = {std::clamp(fragment.r, 0.0f, 1.0f), std::clamp(fragment.g, 0.0f, 1.0f),
                        std::clamp(fragment.b, 0.0f, 1.0f), std::clamp(fragment.a, 0.0f, 1.0f)};
    bool known = true;
    Range blended{};
    for (const bool high : {false, true}) {
        const float* d = high ? range.high : range.low;
        float* out = high ? blended.high : blended.low;
        for (int i = 0; i < 4; ++i) {
            // Blending off writes the source as it is.
            const float value = blend == BlendFunc::DISABLED ? s[i]
                                                             : s[i] * factorOf(blend.src, i, s, d, &known) +
                                                                   d[i] * factorOf(blend.dst, i, s, d, &known);
            // Rounding after each draw lets the error build up over layers as it does in an 8-bit
            // framebuffer.
            out[i] = quantised(value);
        }
    }
    if (!known) {
        problems_.push_back("a blend factor with no reference");
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Blending can turn the ends round. With source 1, source factor
        // one-minus-destination-colour and destination factor zero, a low of 0 becomes 1 and a
        // high of 1 becomes 0.
        const float low = std::min(blended.low[i], blended.high[i]);
        const float high = std::max(blended.low[i], blended.high[i]);
        // A certain draw replaces the range; a "maybe" draw extends it to cover the old value too.
        // Opaque red over exact black gives red [1, 1] when certain and [0, 1] when not.
        range.low[i] = maybe ? std::min(range.low[i], low) : low;
        range.high[i] = maybe ? std::max(range.high[i], high) : high;
    }
    // Set by any "maybe" draw and reset by clear().
    if (maybe) uncertain_[index] = 1;
}

// Needs four bytes for each pixel of the picture. Alpha takes up its byte but is not compared.
ReferencePicture::Difference ReferencePicture::compare(const std::vector<uint8_t>& rgba, int tolerance) const
{
    Difference difference;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * width_ + x;
            const Range& range = pixels_[index];
            int off = 0;
            for (int i = 0; i < 3; ++i) {
                const float value = static_cast<float>(rgba[index * 4 + i]);
                const float below = range.low[i] * 255.0f - value;
                const float above = value - range.high[i] * 255.0f;
                // Zero inside the range, otherwise the distance to the nearer end in steps of 255.
                // For the range 51 to 102, a value of 80 is 0 off and 110 is 8 off.
                off = std::max(off, static_cast<int>(std::lround(std::max({0.0f, below, above}))));
            }
            if (off <= tolerance) continue;
            // The count is tested before it goes up, so the position is kept for the first pixel
            // only: the lowest row, then the leftmost in it.
            if (difference.pixels++ == 0) {
                difference.x = x;
                difference.y = y;
            }
            difference.worst = std::max(difference.worst, off);
        }
    }
    return difference;
}

int ReferencePicture::uncertainPixels() const
{
    return static_cast<int>(std::count(uncertain_.begin(), uncertain_.end(), 1));
}

ReferencePicture::Difference ReferencePicture::compare(const ReferencePicture& other, int tolerance) const
{
    Difference difference;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * width_ + x;
            const Range& a = pixels_[index];
            const Range& b = other.pixels_[index];
            float apart = 0.0f;
            // The gap between two ranges, which stays 0 when they overlap because both differences
            // are then zero or less. In steps of 255, 10 to 20 against 25 to 30 gives 5. Both
            // pictures must have the same size, since one index serves both.
            for (int i = 0; i < 3; ++i) apart = std::max({apart, a.low[i] - b.high[i], b.low[i] - a.high[i]});
            const int off = static_cast<int>(std::lround(apart * 255.0f));
            if (off <= tolerance) continue;
            if (difference.pixels++ == 0) {
                difference.x = x;
                difference.y = y;
            }
            difference.worst = std::max(difference.worst, off);
        }
    }
    return difference;
}
