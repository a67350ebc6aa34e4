#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr float kScale = 2.0f;  // pixels per point, as in the game

class SpriteTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_EQ(Director::getInstance()->getContentScaleFactor(), kScale);
    }

    /// Draws the sprite alone, untransformed, and returns its quad.
    std::array<Vertex, 4> drawnQuad(Sprite* sprite)
    {
        renderer_.beginFrame(Size(320, 480));
        sprite->visit(&renderer_, Mat4::identity());
        EXPECT_EQ(renderer_.getQuadCount(), 1u);
        std::array<Vertex, 4> quad{};
        if (renderer_.getQuadCount() == 1) std::copy_n(renderer_.getVertices().begin(), 4, quad.begin());
        return quad;
    }

    Renderer renderer_;
};

using Rgba = std::array<uint8_t, 4>;

/// A picture of w x h opaque pixels, each a different colour.
std::vector<Rgba> distinctPicture(int w, int h)
{
    std::vector<Rgba> picture;
    for (int i = 0; i < w * h; ++i) picture.push_back({static_cast<uint8_t>(10 + i * 20), 0, 0, 255});
    return picture;
}

/// An atlas with the picture at (x, y), stored as it is or turned 90 degrees clockwise.
Texture2D* atlasWith(const std::vector<Rgba>& picture, int w, int h, int x, int y, bool rotated, int texW, int texH)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(texW) * texH * 4, 0);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // Turned clockwise, the picture's left column becomes the stored top row, read right to left.
            const int sx = rotated ? x + (h - 1 - py) : x + px;
            const int sy = rotated ? y + px : y + py;
            const Rgba& c = picture[py * w + px];
            std::copy(c.begin(), c.end(), pixels.begin() + (sy * texW + sx) * 4);
        }
    }
    return Texture2D::createWithPixels(texW, texH, std::move(pixels), "atlas");
}

Rgba sample(const Texture2D* texture, float u, float v)
{
    const int x = static_cast<int>(u * texture->getPixelsWide());
    const int y = static_cast<int>(v * texture->getPixelsHigh());
    const uint8_t* p = texture->getPixels().data() + (y * texture->getPixelsWide() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

/// Checks that every pixel of the picture is found where the quad's texture coordinates put it.
void expectPictureMapped(const std::array<Vertex, 4>& quad, const Texture2D* texture, const std::vector<Rgba>& picture,
                         int w, int h, bool flippedX)
{
    const Vertex &bl = quad[0], &br = quad[1], &tl = quad[2];
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const float s = (static_cast<float>(px) + 0.5f) / static_cast<float>(w);  // from the left
            const float t = (static_cast<float>(py) + 0.5f) / static_cast<float>(h);  // from the top
            const float u = tl.u + (br.u - bl.u) * s + (bl.u - tl.u) * t;
            const float v = tl.v + (br.v - bl.v) * s + (bl.v - tl.v) * t;
            const int sourceX = flippedX ? w - 1 - px : px;
            EXPECT_EQ(sample(texture, u, v), picture[py * w + sourceX]) << "pixel " << px << "," << py;
        }
    }
}

}  // namespace

TEST_F(SpriteTest, TextureSpriteIsThePictureInPoints)
{
    Texture2D* texture = Texture2D::createWithPixels(64, 32, std::vector<uint8_t>(64 * 32 * 4, 255), "plain");
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(32, 16));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(sprite->getTexture(), texture);

    sprite->setPosition(100, 50);
    const auto quad = drawnQuad(sprite);
    EXPECT_FLOAT_EQ(quad[0].x, 84.0f);
    EXPECT_FLOAT_EQ(quad[0].y, 42.0f);
    EXPECT_FLOAT_EQ(quad[3].x, 116.0f);
    EXPECT_FLOAT_EQ(quad[3].y, 58.0f);
}

TEST_F(SpriteTest, TrimmedFrameKeepsItsOriginalBox)
{
    // A 40 x 30 pixel picture trimmed to 20 x 10; the kept part's centre lies 3 right, 2 down.
    Texture2D* texture = Texture2D::createWithPixels(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255), "trim");
    SpriteFrame* frame = SpriteFrame::create(texture, Rect(4, 6, 20, 10), false, Vec2(3, -2), Size(40, 30));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 15));
    sprite->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);

    const auto quad = drawnQuad(sprite);
    // In points: the 10 x 5 kept part is centred in the 20 x 15 box, then moved by (1.5, -1).
    EXPECT_FLOAT_EQ(quad[0].x, 6.5f);
    EXPECT_FLOAT_EQ(quad[0].y, 4.0f);
    EXPECT_FLOAT_EQ(quad[3].x, 16.5f);
    EXPECT_FLOAT_EQ(quad[3].y, 9.0f);
    // Top-left corner of the kept part in the texture (v = 0 is the top row).
    EXPECT_FLOAT_EQ(quad[2].u, 4.0f / 64.0f);
    EXPECT_FLOAT_EQ(quad[2].v, 6.0f / 64.0f);
    EXPECT_FLOAT_EQ(quad[1].u, 24.0f / 64.0f);
    EXPECT_FLOAT_EQ(quad[1].v, 16.0f / 64.0f);

    sprite->setFlippedX(true);
    const auto flipped = drawnQuad(sprite);
    EXPECT_FLOAT_EQ(flipped[0].x, 3.5f);
    EXPECT_FLOAT_EQ(flipped[3].x, 13.5f);
}

TEST_F(SpriteTest, FramesShowTheirPictureUpright)
{
    constexpr int kW = 3, kH = 2;
    const std::vector<Rgba> picture = distinctPicture(kW, kH);
    struct Case {
        const char* name;
        bool rotated;
        bool flippedX;
    };
    for (const Case c : {Case{"stored upright", false, false}, Case{"stored turned", true, false},
                         Case{"turned and flipped", true, true}, Case{"upright and flipped", false, true}}) {
        SCOPED_TRACE(c.name);
        Texture2D* texture = atlasWith(picture, kW, kH, 2, 1, c.rotated, 8, 8);
        SpriteFrame* frame = SpriteFrame::create(texture, Rect(2, 1, kW, kH), c.rotated, Vec2::ZERO, Size(kW, kH));
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), Size(kW / kScale, kH / kScale));
        sprite->setFlippedX(c.flippedX);
        expectPictureMapped(drawnQuad(sprite), texture, picture, kW, kH, c.flippedX);
    }
}

TEST_F(SpriteTest, VertexColourIsPremultipliedByTheDisplayedOpacity)
{
    Texture2D* texture = Texture2D::createWithPixels(2, 2, std::vector<uint8_t>(16, 255), "white");
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setColor(Color3B(255, 128, 0));
    sprite->setOpacity(128);
    const auto quad = drawnQuad(sprite);
    EXPECT_EQ(quad[0].color, Color4B(128, 64, 0, 128));

    sprite->setOpacity(0);
    renderer_.beginFrame(Size(320, 480));
    sprite->visit(&renderer_, Mat4::identity());
    EXPECT_EQ(renderer_.getQuadCount(), 0u);
}

TEST_F(SpriteTest, SetSpriteFrameKeepsTheNodeAndTakesTheFrameSize)
{
    Texture2D* texture = Texture2D::createWithPixels(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255), "frames");
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::create(texture, Rect(0, 0, 20, 20), false, Vec2::ZERO, Size(20, 20)));
    sprite->setPosition(30, 40);
    sprite->setScale(3.0f);
    SpriteFrame* wide = SpriteFrame::create(texture, Rect(0, 20, 40, 10), false, Vec2::ZERO, Size(40, 10));
    sprite->setSpriteFrame(wide);
    EXPECT_TRUE(sprite->isFrameDisplayed(wide));
    EXPECT_EQ(sprite->getContentSize(), Size(20, 5));
    EXPECT_EQ(sprite->getPosition(), Vec2(30, 40));
    EXPECT_EQ(sprite->getScale(), 3.0f);

    sprite->setSpriteFrame("no such frame.png");
    EXPECT_TRUE(sprite->isFrameDisplayed(wide));
}

// A picture file that an atlas also holds under its name is drawn from the atlas (one batch with
// the atlas's other frames); the file is not read at all. Its transparent border, trimmed in the
// atlas, is drawn back from the atlas's clear ring, so that its edges look as the file's would.
TEST_F(SpriteTest, PictureFileAlsoInALoadedAtlasDrawsFromTheAtlas)
{
    Texture2D* atlas = Texture2D::createWithPixels(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255), "atlas");
    struct Case {
        const char* name;
        Size original;                   // pixels, around the 20 x 10 trimmed picture at (8, 8)
        float left, right, top, bottom;  // expected texture pixels at the quad's edges
    };
    const Case cases[] = {
        {"a border of 2 pixels all round is drawn back", Size(24, 14), 6, 30, 6, 20},
        {"a border wider than the clear ring is not", Size(30, 14), 8, 28, 8, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteFrame* packed = SpriteFrame::create(atlas, Rect(8, 8, 20, 10), false, Vec2::ZERO, c.original);
        SpriteFrameCache::getInstance()->addSpriteFrame(packed, "packed_only.png");
        Sprite* sprite = Sprite::create("packed_only.png");
        SpriteFrameCache::getInstance()->removeSpriteFrameByName("packed_only.png");
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->isFrameDisplayed(packed));
        EXPECT_EQ(sprite->getContentSize(), c.original / kScale);
        const std::array<Vertex, 4> quad = drawnQuad(sprite);
        EXPECT_FLOAT_EQ(quad[0].u * 64.0f, c.left);
        EXPECT_FLOAT_EQ(quad[3].u * 64.0f, c.right);
        EXPECT_FLOAT_EQ(quad[3].v * 64.0f, c.top);
        EXPECT_FLOAT_EQ(quad[0].v * 64.0f, c.bottom);
        EXPECT_FLOAT_EQ((quad[3].x - quad[0].x) * kScale, c.right - c.left);
    }
}

TEST_F(SpriteTest, MissingPicturesGiveNoSprite)
{
    EXPECT_EQ(Sprite::create("no/such/picture.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

TEST_F(SpriteTest, FadedSpriteOnBlackDrawsItsOpaqueBandUnblended)
{
    // A file texture, opaque all over: its opacity is known once decoded.
    constexpr int kSide = 64;
    Texture2D* texture = Texture2D::createDeferred(
        kSide, kSide,
        [] {
            return Texture2D::Pixels{kSide, kSide, std::vector<uint8_t>(kSide * kSide * 4, 255), {}};
        },
        "opaque picture");
    ASSERT_NE(texture, nullptr);
    ASSERT_FALSE(texture->loadPixels().empty());
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setOpacity(100);
    for (const bool onBlack : {false, true}) {
        SCOPED_TRACE(onBlack ? "on black" : "over other art");
        sprite->setDrawnOnBlack(onBlack);
        renderer_.beginFrame(Size(320, 480));
        sprite->visit(&renderer_, Mat4::identity());
        renderer_.endFrame();
        const auto& items = renderer_.getDrawItems();
        const auto& vertices = renderer_.getVertices();
        if (!onBlack) {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].blend, BlendFunc::ALPHA_PREMULTIPLIED);
            EXPECT_EQ(vertices[0].color, Color4B(100, 100, 100, 100));
            continue;
        }
        // The band unblended at the colour blending over black gives, and full alpha; the thin
        // edges outside it blended as before.
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].blend, BlendFunc::DISABLED);
        EXPECT_EQ(items[0].quadCount, 1u);
        EXPECT_EQ(vertices[items[0].firstQuad * 4].color, Color4B(100, 100, 100, 255));
        EXPECT_EQ(items[1].blend, BlendFunc::ALPHA_PREMULTIPLIED);
        EXPECT_EQ(vertices[items[1].firstQuad * 4].color, Color4B(100, 100, 100, 100));
    }
}
