// The cut to the screen: what a quad keeps of itself, and that the picture stays the same.
#include <gtest/gtest.h>

#include "RenderPassFixture.h"
#include "engine/render/ScreenCut.h"

using namespace engine;

namespace {

class ScreenCutTest : public RenderPassFixture {};

const Size kScreen(320, 480);

// A quad that reaches past the 320 x 480 screen keeps the part on it, with texture coordinates
// that show the same texels there; anything else stays as it came.
TEST_F(ScreenCutTest, AQuadReachingPastTheScreenKeepsThePartOnItAndItsPicture)
{
    const Color4B white(255, 255, 255, 255);
    const Color4B red(255, 0, 0, 255);
    // The four u, v pairs follow the corner order bottom left, bottom right, top left, top right,
    // with y growing upwards.
    const auto upright = [&](float x0, float y0, float x1, float y1, std::array<float, 8> uv) {
        return boxQuad(x0, y0, x1, y1, white, uv);
    };
    struct Case {
        const char* what;
        Quad given;
        bool cutReaching;
        Quad expected;
    };
    // A square standing on its corner, centred on (160, 40). Its lowest point, y = -40, does reach
    // past the screen, but its sides are not parallel to the screen's, so it must come back whole.
    const Quad turned{Vertex{160, -40, white, 0, 1}, Vertex{240, 40, white, 1, 1}, Vertex{80, 40, white, 0, 0},
                      Vertex{160, 120, white, 1, 0}};
    Quad twoColours = upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0});
    // Only the top two corners turn red, so the colour blends up the quad. A shorter quad would
    // need new corner colours to look the same, so this one is expected uncut.
    twoColours[2].color = twoColours[3].color = red;
    // The share cut from a side moves the texture coordinates by the same share. The first quad is
    // 160 wide with 40 left of the screen, so u starts at 0.25; it is 100 high with 20 below, so v
    // goes from 1 to 0.8. Mirrored, u runs down from 1 and gives 0.75. In the turned frame u
    // follows the height and v the width, so the bottom left corner gets (0.2, 0.25).
    const Case cases[] = {
        {"past the left and the bottom", upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0}), true,
         upright(0, 0, 120, 80, {0.25f, 0.8f, 1, 0.8f, 0.25f, 0, 1, 0})},
        {"past the right and the top", upright(200, 400, 400, 560, {0, 1, 1, 1, 0, 0, 1, 0}), true,
         upright(200, 400, 320, 480, {0, 1, 0.6f, 1, 0, 0.5f, 0.6f, 0.5f})},
        {"mirrored: u runs backwards", upright(-40, -20, 120, 80, {1, 1, 0, 1, 1, 0, 0, 0}), true,
         upright(0, 0, 120, 80, {0.75f, 0.8f, 0, 0.8f, 0.75f, 0, 0, 0})},
        {"a frame turned in its atlas: u runs up", upright(-40, -20, 120, 80, {0, 0, 0, 1, 1, 0, 1, 1}), true,
         upright(0, 0, 120, 80, {0.2f, 0.25f, 0.2f, 1, 1, 0.25f, 1, 1})},
        {"inside the screen", upright(10, 20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0}), true,
         upright(10, 20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0})},
        {"colours running across it", twoColours, true, twoColours},
        {"turned on the screen", turned, true, turned},
        {"a backend that asks for no cut", upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0}), false,
         upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawList list;
        record(list, c.given, pattern_);
        // cutToScreen() changes the list in place, so the uncut picture has to be kept for the
        // comparison.
        const DrawList before = list;
        cutToScreen(list, kScreen, c.cutReaching);
        ASSERT_EQ(list.items.size(), 1u);
        ASSERT_EQ(list.items[0].quadCount, 1u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Vertex& got = list.vertices[static_cast<std::size_t>(i)];
            const Vertex& want = c.expected[static_cast<std::size_t>(i)];
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.u, want.u);
            EXPECT_FLOAT_EQ(got.v, want.v);
            EXPECT_EQ(got.color, want.color);
        }
        EXPECT_EQ(differingPixels(before, list), 0) << "the picture it must keep";
    }
}

// Quads wholly off the screen keep no quad in their item, with a cut or without; those that only
// touch its edge from outside are off it too. The picture is the same.
TEST_F(ScreenCutTest, QuadsOffTheScreenAreLeftOut)
{
    const Color4B blue(0, 0, 255, 255);
    const std::array<float, 8> uv{0, 1, 1, 1, 0, 0, 1, 0};
    struct Case {
        const char* what;
        Quad quad;
        bool kept;
    };
    // The quad that starts at y = 480 shares just the edge line with the screen and counts as off.
    // The last one covers the screen without having a corner on it, so a test of corners alone
    // would drop it.
    const Case cases[] = {
        {"left of it", boxQuad(-30, 10, -1, 40, blue, uv), false},
        {"touching its left edge", boxQuad(-30, 10, 0, 40, blue, uv), false},
        {"above it", boxQuad(10, 480, 40, 500, blue, uv), false},
        {"right of it", boxQuad(321, 10, 400, 40, blue, uv), false},
        {"below it", boxQuad(10, -50, 40, -0.5f, blue, uv), false},
        {"a pixel on it", boxQuad(-30, 10, 0.5f, 40, blue, uv), true},
        {"all over it", boxQuad(-10, -10, 330, 490, blue, uv), true},
    };
    // Leaving quads out must not depend on the cut flag, so both settings expect the same counts.
    for (const bool cutReaching : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (cutReaching ? ", cut" : ", not cut"));
            DrawList list;
            record(list, c.quad, pattern_);
            const DrawList before = list;
            cutToScreen(list, kScreen, cutReaching);
            // The item itself stays in the list; when its quad goes, its count falls to zero.
            ASSERT_EQ(list.items.size(), 1u);
            EXPECT_EQ(list.items[0].quadCount, c.kept ? 1u : 0u);
            EXPECT_EQ(differingPixels(before, list), 0) << "the picture it must keep";
        }
    }
}

}  // namespace
