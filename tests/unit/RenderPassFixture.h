// Draw lists built by hand for the renderer's passes, and the plain pictures they must keep.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture2D.h"
#include "support/EngineFixture.h"
#include "support/ReferencePicture.h"

using Quad = std::array<engine::Vertex, 4>;

/// Corners bottom-left, bottom-right, top-left, top-right at x0..x1, y0..y1, with `uv` as
/// (u, v) per corner in that order.
inline Quad boxQuad(float x0, float y0, float x1, float y1, engine::Color4B colour, std::array<float, 8> uv)
{
    return Quad{engine::Vertex{x0, y0, colour, uv[0], uv[1]}, engine::Vertex{x1, y0, colour, uv[2], uv[3]},
                engine::Vertex{x0, y1, colour, uv[4], uv[5]}, engine::Vertex{x1, y1, colour, uv[6], uv[7]}};
}

class RenderPassFixture : public EngineFixture {
public:
    /// Appends a quad as the renderer records it: an item of its own.
    static void record(engine::DrawList& list, const Quad& quad, const engine::Texture2D* texture,
                       const engine::BlendFunc& blend = engine::BlendFunc::ALPHA_PREMULTIPLIED)
    {
        engine::DrawItem item;
        item.texture = texture;
        item.program = engine::GLProgram::getBuiltin(texture ? engine::GLProgram::SHADER_POSITION_TEXTURE_COLOR
                                                             : engine::GLProgram::SHADER_POSITION_COLOR);
        item.blend = blend;
        item.firstQuad = static_cast<uint32_t>(list.vertices.size() / 4);
        item.quadCount = 1;
        list.vertices.insert(list.vertices.end(), quad.begin(), quad.end());
        list.items.push_back(item);
    }

protected:
    static constexpr int kSide = 16;  // texels of the patterned texture
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 480;

    void SetUp() override
    {
        EngineFixture::SetUp();
        std::vector<uint8_t> rgba(kSide * kSide * 4);
        // Every texel its own colour: a quad that shows other texels shows other colours.
        for (int i = 0; i < kSide * kSide; ++i) {
            rgba[i * 4] = static_cast<uint8_t>(i * 37);
            rgba[i * 4 + 1] = static_cast<uint8_t>(i * 11 + 60);
            rgba[i * 4 + 2] = static_cast<uint8_t>(255 - i);
            rgba[i * 4 + 3] = 255;
        }
        pattern_ = engine::Texture2D::createWithPixels(kSide, kSide, rgba, "pattern");
        texels_.width = texels_.height = kSide;
        texels_.rgba = pattern_->getPixels();
    }

    /// The list drawn plainly on a 320 x 480 screen, a pixel to the point, over grey.
    ReferencePicture pictureOf(const engine::DrawList& list) const
    {
        ReferencePicture picture(kScreenWidth, kScreenHeight, engine::Vec2::ZERO, engine::Vec2(1.0f, 1.0f));
        picture.clear(engine::Color4B(90, 90, 90, 255));
        picture.draw(list, [this](const engine::Texture2D&) { return &texels_; });
        return picture;
    }

    /// Pixels of the two lists' plain pictures that differ (by more than rounding).
    int differingPixels(const engine::DrawList& before, const engine::DrawList& after) const
    {
        const ReferencePicture a = pictureOf(before);
        const ReferencePicture b = pictureOf(after);
        EXPECT_TRUE(a.problems().empty() && b.problems().empty());
        return a.compare(b, 1).pixels;
    }

    engine::Texture2D* pattern_ = nullptr;
    ReferencePicture::Texels texels_;
};
