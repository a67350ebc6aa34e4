// The cut under opaque cover: what is left out, what is cut, and that the picture stays the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderPassFixture.h"
#include "engine/render/CoverCut.h"

using namespace engine;

namespace {

class CoverCutTest : public RenderPassFixture {};

const Size kScreen(320, 480);
const std::array<float, 8> kWholeTexture{0, 1, 1, 1, 0, 0, 1, 0};
const Color4B kOpaque(255, 255, 255, 255);

// Behind: a background over the whole screen and a small sprite near the bottom; then the case's
// floor; then, last, a sprite over the floor, which nothing drawn before can cover.
TEST_F(CoverCutTest, WhatOpaqueQuadsCoverFromTheBottomEdgeUpIsLeftOut)
{
    struct Case {
        const char* what;
        std::vector<Quad> floor;
        BlendFunc floorBlend;
        float backgroundFrom;  // where the background starts after the pass
        bool smallKept;
    };
    const auto tile = [](float x0, float y0, float x1, float y1) {
        return boxQuad(x0, y0, x1, y1, kOpaque, kWholeTexture);
    };
    const Case cases[] = {
        {"two tiles across the width, the lower top counts",
         {tile(0, 0, 170, 100), tile(160, -20, 320, 80)},
         BlendFunc::DISABLED,
         80.0f,
         false},
        {"a gap between the tiles", {tile(0, 0, 150, 100), tile(160, 0, 320, 80)}, BlendFunc::DISABLED, 0.0f, true},
        {"standing above the bottom edge", {tile(0, 10, 320, 100)}, BlendFunc::DISABLED, 0.0f, true},
        {"blended", {tile(0, 0, 320, 100)}, BlendFunc::ALPHA_PREMULTIPLIED, 0.0f, true},
        {"one tile reaching past both sides", {tile(-40, -10, 360, 60)}, BlendFunc::DISABLED, 60.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawList list;
        record(list, boxQuad(0, 0, 320, 480, kOpaque, kWholeTexture), pattern_);
        record(list, boxQuad(40, 10, 60, 30, Color4B(100, 100, 100, 100), kWholeTexture), pattern_);
        for (const Quad& quad : c.floor) record(list, quad, pattern_, c.floorBlend);
        record(list, boxQuad(100, 20, 140, 60, Color4B(100, 100, 100, 100), kWholeTexture), pattern_);
        const DrawList before = list;
        cutUnderCover(list, kScreen);

        ASSERT_EQ(list.items.size(), before.items.size());
        ASSERT_EQ(list.items[0].quadCount, 1u);
        const Vertex* background = list.quad(0);
        EXPECT_FLOAT_EQ(background[0].y, c.backgroundFrom);
        EXPECT_FLOAT_EQ(background[0].v, 1.0f - c.backgroundFrom / 480.0f) << "the same texels where it is drawn";
        EXPECT_FLOAT_EQ(background[2].y, 480.0f);
        EXPECT_EQ(list.items[1].quadCount, c.smallKept ? 1u : 0u);
        const DrawItem& last = list.items.back();
        EXPECT_EQ(last.quadCount, 1u) << "drawn after the floor";
        EXPECT_FLOAT_EQ(list.quad(last.firstQuad)[0].y, 20.0f);
        EXPECT_EQ(differingPixels(before, list), 0) << "the picture it must keep";
    }
}

// Under a floor of height 100, quads that cannot be cut at the line stay whole.
TEST_F(CoverCutTest, QuadsThatCannotBeCutAtTheLineStayWhole)
{
    const Color4B white(255, 255, 255, 255);
    Quad twoColours = boxQuad(20, 50, 200, 300, white, kWholeTexture);
    twoColours[2].color = twoColours[3].color = Color4B(0, 0, 255, 255);
    const Quad turned{Vertex{160, 40, white, 0, 1}, Vertex{240, 120, white, 1, 1}, Vertex{80, 120, white, 0, 0},
                      Vertex{160, 200, white, 1, 0}};
    for (const Quad& quad : {twoColours, turned}) {
        DrawList list;
        record(list, quad, pattern_);
        record(list, boxQuad(0, 0, 320, 100, white, kWholeTexture), pattern_, BlendFunc::DISABLED);
        const DrawList before = list;
        cutUnderCover(list, kScreen);
        ASSERT_EQ(list.items[0].quadCount, 1u);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(list.vertices[i].y, quad[i].y);
        EXPECT_EQ(differingPixels(before, list), 0);
    }
}

}  // namespace
