// The GLES2 backend draws what the scene graph asks for: placement, order, blending, text,
// custom GL commands, captures and batching, read back from a real framebuffer.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "GlesFixture.h"
#include "engine/assets/Image.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/gles2/Gles2Programs.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
const Color4B kRed(220, 30, 30, 255);
const Color4B kGreen(30, 200, 60, 255);
const Color4B kBlue(20, 40, 230, 255);
const Color4B kWhite(255, 255, 255, 255);
const Color4B kBlack(0, 0, 0, 255);
constexpr const char* kFont = "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";

// Left half red, right half green: shows which way a rotation turned it.
Texture2D* twoColourTexture(int width, int height)
{
    // Widening before the multiplication keeps the byte count from overflowing `int`.
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At width 40, columns 0 to 19 are red and 20 to 39 green. Both colours are opaque, so
            // straight and premultiplied values are the same.
            const Color4B c = x < width / 2 ? kRed : kGreen;
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return Texture2D::createWithPixels(width, height, std::move(rgba), "two-colour");
}

// Draws a filled rectangle in its own GL calls, in node space, the way a debug overlay does.
class GlRectNode : public Node {
public:
    /// `programs` links the program it draws with (borrowed; the test owns it while the context lives).
    static GlRectNode* create(const Size& size, const Color4F& color, Gles2Programs* programs)
    {
        auto* node = new GlRectNode();
        node->init();
        node->size_ = size;
        node->color_ = color;
        node->programs_ = programs;
        node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const Mat4& transform) override
    {
        renderer->addCustom(CustomCommand{
            transform, [this, renderer](const Mat4& modelView) {
                const Gles2Programs::Linked* program =
                    programs_->get(GLProgram::getBuiltin(GLProgram::SHADER_POSITION_U_COLOR));
                glUseProgram(program->handle);
                const Mat4 mvp = renderer->getProjection() * modelView;
                glUniformMatrix4fv(program->mvp, 1, GL_FALSE, mvp.m);
                glUniform4f(program->uniformColor, color_.r, color_.g, color_.b, color_.a);
                const GLfloat corners[] = {0, 0, size_.width, 0, 0, size_.height, size_.width, size_.height};
                glBindBuffer(GL_ARRAY_BUFFER, 0);  // client-side array, as debug drawing does
                glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
                glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, corners);
                glDisable(GL_BLEND);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            }});
    }

private:
    Size size_;
    Color4F color_;
    Gles2Programs* programs_ = nullptr;
};

// The position is the sprite's centre unless a test sets another anchor: at (100, 100), a 40 x 40
// sprite covers 80 to 120 both ways. The scene holds the sprite; the returned pointer is for
// changing it later.
Sprite* addSprite(Scene* scene, Texture2D* texture, const Vec2& position, int z = 0)
{
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setPosition(position);
    scene->addChild(sprite, z);
    return sprite;
}
}  // namespace

class Gles2DrawTest : public GlesFixture {};

struct Placement {
    const char* name;
    Vec2 anchor;
    float rotation;
    float scale;
    // The origin is bottom left, as in the scene. Under the top right anchor at scale 2 the sprite
    // is 80 x 40 and ends at (160, 240), so it starts at (80, 200).
    Rect expected;  // pixels covered by a 40 x 20 sprite at (160, 240)
};

class SpritePlacementTest : public GlesFixture, public ::testing::WithParamInterface<Placement> {};

TEST_P(SpritePlacementTest, CoversTheRectItsTransformGives)
{
    const Placement& c = GetParam();
    Sprite* sprite = addSprite(scene(), solidTexture(40, 20, kBlue), Vec2(160, 240));
    sprite->setAnchorPoint(c.anchor);
    sprite->setRotation(c.rotation);
    sprite->setScale(c.scale);
    drawFrame();
    // Both counts are needed: the first shows the rectangle is filled, the second that nothing
    // spills over. A sprite drawn too large would pass the first alone.
    EXPECT_EQ(countOff(c.expected, kBlue), 0) << c.name;
    EXPECT_EQ(countLitAround(c.expected), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SpritePlacementTest,
                         ::testing::Values(Placement{"bottomLeftAnchor", Vec2(0, 0), 0, 1, Rect(160, 240, 40, 20)},
                                           Placement{"centredAnchor", Vec2(0.5f, 0.5f), 0, 1, Rect(140, 230, 40, 20)},
                                           Placement{"topRightAnchorScaled", Vec2(1, 1), 0, 2, Rect(80, 200, 80, 40)},
                                           Placement{"quarterTurn", Vec2(0.5f, 0.5f), 90, 1, Rect(150, 220, 20, 40)},
                                           Placement{"quarterTurnAboutCorner", Vec2(0, 0), 90, 1,
                                                     Rect(160, 200, 20, 40)}),
                         [](const ::testing::TestParamInfo<Placement>& info) { return info.param.name; });

TEST_F(Gles2DrawTest, PositiveRotationTurnsClockwise)
{
    // The two halves differ in colour, so the direction of the turn shows; a plain texture would
    // look the same turned either way.
    Sprite* sprite = addSprite(scene(), twoColourTexture(40, 20), Vec2(160, 240));
    sprite->setRotation(90);
    drawFrame();
    // Clockwise by a quarter: the right (green) half now points down, the left (red) half up.
    EXPECT_TRUE(near(pixel(160, 230), kGreen)) << "below the centre";
    EXPECT_TRUE(near(pixel(160, 250), kRed)) << "above the centre";
}

// Each texel of a picture of odd size reaches its pixel with its own colour, whichever order the
// backend sends the channels in (blue-first under llvmpipe), and so do glyphs written into it later.
TEST_F(Gles2DrawTest, AnOddSizedPictureKeepsEveryTexelsColour)
{
    constexpr int kSide = 3;
    const auto colourOf = [](int texel) {
        return Color4B(static_cast<uint8_t>(20 + texel * 25), static_cast<uint8_t>(200 - texel * 20),
                       static_cast<uint8_t>(texel * 7), 255);
    };
    std::vector<uint8_t> rgba;
    for (int texel = 0; texel < kSide * kSide; ++texel) {
        const Color4B c = colourOf(texel);
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
    Texture2D* picture = Texture2D::createWithPixels(kSide, kSide, std::move(rgba), "odd picture");
    ASSERT_NE(picture, nullptr);
    picture->setDropPixelsAfterUpload(true);            // so that a later region goes up on its own
    addSprite(scene(), picture, Vec2(101.5f, 101.5f));  // centred: texels on pixels 100 to 102
    drawFrame();
    // Texel rows run down from the top, pixel rows up from the bottom.
    for (int texel = 0; texel < kSide * kSide; ++texel) {
        SCOPED_TRACE(texel);
        EXPECT_TRUE(near(pixel(100 + texel % kSide, 102 - texel / kSide), colourOf(texel), 0));
    }

    // A region written after the upload goes up the same way: one texel, the odd one out.
    const Color4B orange(230, 120, 10, 255);
    ASSERT_TRUE(picture->updateRegion(Texture2D::Region{1, 1, 1, 1, {orange.r, orange.g, orange.b, orange.a}}));
    const uint64_t uploaded = backend().getCounters().uploadedBytes;
    drawFrame();
    EXPECT_EQ(backend().getCounters().uploadedBytes - uploaded, 4u) << "the region alone";
    EXPECT_TRUE(near(pixel(101, 101), orange, 0));
    EXPECT_TRUE(near(pixel(102, 101), colourOf(5), 0));
}

TEST_F(Gles2DrawTest, HigherZDrawsOnTopAndOpacityBlends)
{
    // Red spans x 80 to 120 and green 100 to 140, so x 110 lies in both. Red is added first but
    // has the higher z, so z has to win over the order of adding.
    Sprite* red = addSprite(scene(), solidTexture(40, 40, kRed), Vec2(100, 100), 1);
    Sprite* green = addSprite(scene(), solidTexture(40, 40, kGreen), Vec2(120, 100), 0);
    drawFrame();
    EXPECT_TRUE(near(pixel(110, 100), kRed)) << "red has the higher z";
    red->setLocalZOrder(-1);
    drawFrame();
    EXPECT_TRUE(near(pixel(110, 100), kGreen)) << "green has the higher z now";

    green->setVisible(false);
    red->setLocalZOrder(0);
    Sprite* white = addSprite(scene(), solidTexture(40, 40, kWhite), Vec2(250, 300));
    white->setOpacity(128);
    drawFrame();
    // Half of white over black, with premultiplied blending.
    EXPECT_TRUE(near(pixel(250, 300), Color4B(128, 128, 128, 255))) << "half-opaque white";
    // x 130 lies past red's edge at 120 and inside green's area, so black here can only mean that
    // the hidden green sprite was not drawn.
    EXPECT_TRUE(near(pixel(130, 100), kBlack)) << "an invisible sprite draws nothing";
}

TEST_F(Gles2DrawTest, ColourLayerFillsItsRectangleAndBlendsPremultiplied)
{
    LayerColor* opaque = LayerColor::create(kBlue, 50, 60);
    // A layer is placed by its bottom left corner, unlike the sprites above, so position and size
    // give the expected rectangle directly.
    opaque->setPosition(10, 20);
    scene()->addChild(opaque);
    LayerColor* white = LayerColor::create(kWhite, 100, 100);
    white->setPosition(200, 300);
    scene()->addChild(white);
    LayerColor* halfBlue = LayerColor::create(Color4B(0, 0, 255, 128), 100, 100);
    halfBlue->setPosition(200, 300);
    scene()->addChild(halfBlue);
    drawFrame();
    EXPECT_EQ(countOff(Rect(10, 20, 50, 60), kBlue), 0);
    EXPECT_EQ(countLitAround(Rect(10, 20, 50, 60)), 0);
    // (0, 0, 255) at alpha 0.5 over white: half white plus half blue.
    EXPECT_EQ(countOff(Rect(200, 300, 100, 100), Color4B(127, 127, 255, 255)), 0);
}

// An opaque sky taller than the screen over the earth, a faded sprite over both: the earth's
// colour exactly, the blend as it should be; seen through a faded sky, the black behind it.
TEST_F(Gles2DrawTest, TheEarthUnderAnOpaqueSkyAndThroughAFadedOne)
{
    const Color4B earth(129, 67, 0, 255);
    // From a file, whose opacity is known once decoded; taller than the screen, as the game's are:
    // a picture's edge rows are blended.
    constexpr int kSkyHeight = kHeight + 20;
    const std::string file = scratchDir() + "sky.png";
    ASSERT_TRUE(Image::savePNG(file, kWidth, kSkyHeight, solidPixels(kWidth, kSkyHeight, kBlue).data()));
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    ASSERT_NE(texture, nullptr);
    Sprite* sky = addSprite(scene(), texture, Vec2(kWidth / 2.0f, kHeight / 2.0f));
    scene()->addChild(LayerColor::create(earth, kWidth, 40));
    Sprite* ghost = addSprite(scene(), solidTexture(20, 20, kWhite), Vec2(100, 20));
    ghost->setOpacity(128);

    drawFrame();  // decodes the sky
    drawFrame();
    EXPECT_EQ(countOff(Rect(120, 0, 200, 40), earth, 0), 0) << "the earth's colour, exactly";
    // Half of white over the earth: 128 + (1 - 128/255) of each channel.
    EXPECT_TRUE(near(pixel(100, 20), Color4B(192, 161, 128, 255)));
    EXPECT_EQ(countOff(Rect(0, 40, kWidth, kHeight - 40), kBlue, 0), 0);

    sky->setOpacity(128);
    drawFrame();
    EXPECT_EQ(countOff(Rect(120, 0, 200, 40), earth, 0), 0) << "the earth drawn";
    EXPECT_TRUE(near(pixel(100, 20), Color4B(192, 161, 128, 255)));
    EXPECT_TRUE(near(pixel(160, 300), Color4B(10, 20, 115, 255))) << "half of the sky over black";
    TextureCache::getInstance()->removeTexture(texture);
}

// Labels draw from the shared glyph atlas: glyphs added after its upload reach the GPU copy, and
// a new backend (a lost context) gets the text again.
TEST_F(Gles2DrawTest, LabelDrawsTextInsideItsBox)
{
    Label* label = Label::createWithTTF("Rolvena 123", kFont, 24);
    ASSERT_NE(label, nullptr);
    label->setPosition(160, 240);
    scene()->addChild(label);
    drawFrame();
    const auto litIn = [this](const Rect& box) {
        int lit = 0;
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
            for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
                if (pixel(x, y).r > 128) ++lit;
            }
        }
        return lit;
    };
    const Rect box = label->getBoundingBox();
    ASSERT_GT(box.size.width, 20.0f);
    const int lit = litIn(box);
    EXPECT_GT(lit, 50) << "glyph pixels inside the label's box";
    EXPECT_EQ(countLitAround(box), 0) << "nothing drawn outside it";

    Label* more = Label::createWithTTF("WXYZ", kFont, 30);
    ASSERT_NE(more, nullptr);
    more->setPosition(160, 100);
    scene()->addChild(more);
    drawFrame();
    const int moreLit = litIn(more->getBoundingBox());
    EXPECT_GT(moreLit, 50) << "glyphs new to the atlas after its upload";
    // Mesa's software rasteriser draws a new context's first frame on its general path, later ones
    // on its 8-bit path, which rounds a step lower: a few edge pixels cross the threshold. A glyph
    // lost would take some fifty.
    const int tolerance = lit / 100;
    EXPECT_NEAR(litIn(box), lit, tolerance);
    EXPECT_EQ(backend().getDrawCallsLastFrame(), 1) << "both labels, one atlas";

    replaceBackend();
    drawFrame();
    EXPECT_NEAR(litIn(box), lit, tolerance);
    EXPECT_EQ(litIn(more->getBoundingBox()), moreLit);
}

TEST_F(Gles2DrawTest, CustomCommandDrawsWithItsNodeTransformAndStateIsRestored)
{
    Gles2Programs programs(backend().getDriverProfile().highpFragments);
    GlRectNode* custom = GlRectNode::create(Size(30, 20), Color4F(0.0f, 1.0f, 0.0f, 1.0f), &programs);
    custom->setPosition(50, 60);
    scene()->addChild(custom, 0);
    // Drawn after the custom command: needs the backend's buffers, program and blending back.
    Sprite* after = addSprite(scene(), solidTexture(40, 40, kWhite), Vec2(200, 200), 1);
    after->setOpacity(128);
    drawFrame();
    EXPECT_EQ(countOff(Rect(50, 60, 30, 20), Color4B(0, 255, 0, 255)), 0);
    EXPECT_EQ(countLitAround(Rect(50, 60, 30, 20)), 0);
    EXPECT_TRUE(near(pixel(200, 200), Color4B(128, 128, 128, 255))) << "blending on again after the command";
    EXPECT_EQ(backend().getDrawCallsLastFrame(), 1) << "the custom command's own draws are not counted";
}

TEST_F(Gles2DrawTest, CaptureWritesTheViewportAsPngTopRowFirst)
{
    // One sprite sits near the top left and one at the bottom right, so a picture flipped either
    // way could not match.
    addSprite(scene(), twoColourTexture(60, 30), Vec2(40, 450));
    addSprite(scene(), solidTexture(20, 20, kBlue), Vec2(300, 10));
    const std::string path = scratchDir() + "frame.png";
    std::vector<uint8_t> expected;
    // The capture and the reference pixels are taken in the same frame, before the swap, so they
    // must agree exactly.
    view()->runBeforeNextSwap([&] {
        ASSERT_TRUE(backend().captureFrame(path));
        expected = readPixels(0, 0, kWidth, kHeight);
    });
    Director::getInstance()->mainLoop();
    // A failed ASSERT inside the callback leaves only the callback. `expected` then stays empty,
    // and this check ends the test itself.
    ASSERT_FALSE(expected.empty());

    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* png = stbi_load(path.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(png, nullptr) << path;
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    int mismatches = 0;
    // The size is part of the condition because the indexing assumes it; an image of another size
    // is reported by the checks above and not read out of bounds.
    for (int y = 0; y < kHeight && width == kWidth && height == kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* file = &png[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            // The file starts with the top row and GL with the bottom one, so file row 0 is
            // compared with GL row `kHeight - 1`.
            const uint8_t* gl = &expected[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];
            // The file's alpha must be 255 whatever the framebuffer holds, so GL's alpha is not
            // compared.
            if (file[0] != gl[0] || file[1] != gl[1] || file[2] != gl[2] || file[3] != 255) ++mismatches;
        }
    }
    stbi_image_free(png);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Gles2DrawTest, DirectorCaptureSeesTheFrameJustDrawn)
{
    LayerColor* layer = LayerColor::create(kGreen, kWidth, kHeight);
    scene()->addChild(layer);
    bool called = false;
    bool ok = false;
    std::string written;
    // This only places the request; the callback comes during the `mainLoop` below. It writes to
    // locals by reference, so they have to outlive that call.
    Director::getInstance()->captureScreen(
        [&](bool succeeded, const std::string& path) {
            called = true;
            ok = succeeded;
            written = path;
        },
        "shot.png");
    Director::getInstance()->mainLoop();
    // Kept apart from `ok`, so a callback that never came is told from one that reported failure.
    ASSERT_TRUE(called);
    ASSERT_TRUE(ok);
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* png = stbi_load(written.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(png, nullptr) << written;
    EXPECT_TRUE(near(Color4B(png[0], png[1], png[2], png[3]), kGreen)) << "top-left pixel";
    stbi_image_free(png);
}

TEST_F(Gles2DrawTest, SpritesOfOneAtlasDrawInOneCall)
{
    Texture2D* atlas = solidTexture(64, 64, kWhite);
    const RefPtr<Texture2D> other(solidTexture(8, 8, kRed));  // unused until the second frame
    for (int i = 0; i < 500; ++i) {
        const Rect region((i % 4) * 16.0f, (i / 4 % 4) * 16.0f, 16, 16);
        Sprite* sprite =
            Sprite::createWithSpriteFrame(SpriteFrame::create(atlas, region, false, Vec2::ZERO, region.size));
        sprite->setPosition(static_cast<float>(i % 20) * 16 + 8, static_cast<float>(i / 20) * 16 + 8);
        scene()->addChild(sprite);
    }
    drawFrame();
    EXPECT_EQ(backend().getDrawCallsLastFrame(), 1);
    EXPECT_EQ(backend().getVerticesLastFrame(), 2000);
    EXPECT_TRUE(near(pixel(100, 100), kWhite));

    // Interleaving another texture on sprites side by side: none touches another, so each texture's
    // sprites join into one call.
    for (std::size_t i = 0; i < scene()->getChildrenCount(); i += 2) {
        static_cast<Sprite*>(scene()->getChildren()[i])->setSpriteFrame(SpriteFrame::createWithTexture(other.get()));
    }
    drawFrame();
    EXPECT_EQ(backend().getDrawCallsLastFrame(), 2);
    EXPECT_TRUE(near(pixel(8, 8), kRed));
    EXPECT_TRUE(near(pixel(24, 8), kWhite));

    // Stacked on one spot, the order shows: every change of texture is a batch of its own.
    for (Node* child : scene()->getChildren()) child->setPosition(100.0f, 100.0f);
    drawFrame();
    EXPECT_EQ(backend().getDrawCallsLastFrame(), 500);
    EXPECT_TRUE(near(pixel(100, 100), kWhite)) << "the last sprite drawn, white, is on top";
}

TEST_F(Gles2DrawTest, ChangedPixelsUploadAgain)
{
    Texture2D* texture = solidTexture(20, 20, kRed);
    addSprite(scene(), texture, Vec2(100, 100));
    drawFrame();
    // Shows that the red pixels were drawn from the GPU before they change; otherwise the second
    // frame could be a first upload.
    ASSERT_TRUE(near(pixel(100, 100), kRed));
    // The vector starts at zero, so only blue and alpha need setting. At full alpha the
    // premultiplied values equal the plain ones.
    std::vector<uint8_t> blue(20 * 20 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255;
        blue[i + 3] = 255;
    }
    texture->replacePremultipliedPixels(20, 20, std::move(blue));
    drawFrame();
    EXPECT_TRUE(near(pixel(100, 100), Color4B(0, 0, 255, 255)));
}

TEST_F(Gles2DrawTest, TexturesUploadAgainForANewBackend)
{
    Texture2D* red = solidTexture(20, 20, kRed);
    addSprite(scene(), red, Vec2(100, 100));
    drawFrame();
    replaceBackend();
    // A texture made after the restart may get the GL name the old one had.
    addSprite(scene(), solidTexture(20, 20, kGreen), Vec2(200, 100));
    drawFrame();
    // Both colours are checked because a handle kept from the old backend could name the green
    // texture, and the first sprite would then turn green.
    EXPECT_TRUE(near(pixel(100, 100), kRed));
    EXPECT_TRUE(near(pixel(200, 100), kGreen));
}

// A file texture: half see-through green on top, opaque blue below. It is decoded on its first
// draw, keeps no pixels after the upload, draws its opaque half unblended from the second frame
// on (when its opacity is known) with the same picture, and a new backend reads the file again.
TEST_F(Gles2DrawTest, FileTexturesDecodeOnFirstDrawDropTheirPixelsAndDrawOpaqueBandsUnblended)
{
    constexpr int kSide = 128;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
            const bool top = y < kSide / 2;
            p[0] = 0;
            p[1] = top ? 255 : 0;
            p[2] = top ? 0 : 255;
            p[3] = top ? 128 : 255;
        }
    }
    const std::string file = scratchDir() + "halves.png";
    ASSERT_TRUE(Image::savePNG(file, kSide, kSide, rgba.data()));
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->getPixels().empty()) << "decoded before it was drawn";
    addSprite(scene(), texture, Vec2(100, 100));
    LayerColor* under = LayerColor::create(Color4B(255, 0, 0, 255), 40, 20);  // red under the top half
    under->setPosition(80.0f, 110.0f);
    scene()->addChild(under, -1);

    drawFrame();
    EXPECT_TRUE(texture->getPixels().empty()) << "a CPU copy outlived the upload";
    EXPECT_EQ(backend().getCounters().liveTextureBytes, static_cast<uint64_t>(kSide) * kSide * 4);
    const Color4B seeThrough = pixel(100, 120);
    const Color4B opaque = pixel(100, 80);
    EXPECT_EQ(backend().getCounters().opaquePixels, 40.0 * 20.0) << "only the red layer: the texture's opacity is "
                                                                    "not known before its decode";

    drawFrame();
    EXPECT_GT(backend().getCounters().opaquePixels, 0.3 * kSide * kSide + 40 * 20);
    EXPECT_LT(backend().getCounters().blendedPixels, 0.7 * kSide * kSide);
    EXPECT_TRUE(near(pixel(100, 120), seeThrough));
    EXPECT_TRUE(near(pixel(100, 80), opaque));
    EXPECT_TRUE(near(opaque, Color4B(0, 0, 255, 255)));
    EXPECT_GT(seeThrough.r, 100) << "the top half blends with the red below";

    replaceBackend();
    drawFrame();
    EXPECT_TRUE(near(pixel(100, 80), opaque));
    EXPECT_TRUE(near(pixel(100, 120), seeThrough));
    TextureCache::getInstance()->removeTexture(texture);
}

// A page (no worker threads) readies the first frame's textures one call at a time, each its own
// task: a decode, then its upload, for each file texture the frame draws; then none is left, and
// the frame uploads nothing more and draws them.
TEST_F(Gles2DrawTest, FirstFrameTexturesDecodeThenUploadOneACall)
{
    const bool worker = Texture2D::isWorkerEnabled();
    Texture2D::setWorkerEnabled(false);
    constexpr int kSide = 16;
    const uint64_t bytes = static_cast<uint64_t>(kSide) * kSide * 4;
    std::vector<Texture2D*> textures;
    for (const char* name : {"first-a.png", "first-b.png"}) {
        const std::vector<uint8_t> rgba = solidPixels(kSide, kSide, kGreen);
        ASSERT_TRUE(Image::savePNG(scratchDir() + name, kSide, kSide, rgba.data()));
        textures.push_back(TextureCache::getInstance()->addImage(scratchDir() + name));
        ASSERT_NE(textures.back(), nullptr);
        addSprite(scene(), textures.back(), Vec2(100.0f + 50.0f * static_cast<float>(textures.size()), 100));
    }
    Renderer list;  // the frame's list, drawn nowhere
    list.beginFrame(Director::getInstance()->getWinSize());
    scene()->visit(&list, Mat4::identity());
    list.endFrame();

    const uint64_t before = backend().getCounters().liveTextureBytes;
    ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded);
    EXPECT_EQ(backend().getCounters().liveTextureBytes, before) << "the programs are settled first, alone";
    for (std::size_t i = 0; i < textures.size(); ++i) {
        ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded);
        EXPECT_EQ(backend().getCounters().liveTextureBytes, before + i * bytes) << "the decode uploaded";
        ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded);
        EXPECT_EQ(backend().getCounters().liveTextureBytes, before + (i + 1) * bytes) << "no upload after the decode";
    }
    EXPECT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Done) << "every texture is up";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "each upload draws one pixel from its texture";
    const uint64_t uploaded = backend().getCounters().uploadedBytes;
    drawFrame();
    EXPECT_EQ(backend().getCounters().uploadedBytes, uploaded) << "the first frame uploaded again";
    EXPECT_TRUE(near(pixel(150, 100), kGreen));
    EXPECT_TRUE(near(pixel(200, 100), kGreen));
    for (Texture2D* texture : textures) TextureCache::getInstance()->removeTexture(texture);
    Texture2D::setWorkerEnabled(worker);
}

/// A platform's background decode (a page's browser) that finishes when the test says: the
/// engine's own decoder then, uploaded with glTexImage2D as the browser would upload its bitmap.
class HeldDecode : public Texture2D::BackgroundDecode {
public:
    HeldDecode(std::string path, bool refuses) : path_(std::move(path)), refuses_(refuses) {}
    void start() override
    {
        if (stage_ != Stage::Idle) return;
        stage_ = refuses_ ? Stage::Refused : Stage::Decoding;
        ++starts;
    }
    Stage stage() const override { return stage_; }
    /// In two bands of rows, as a large picture goes up.
    Upload upload() override
    {
        if (stage_ != Stage::Ready) return Upload::None;
        const int half = image_.height / 2;
        if (!halfUp_) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image_.width, image_.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image_.width, half, GL_RGBA, GL_UNSIGNED_BYTE, image_.rgba.data());
            halfUp_ = true;
            return Upload::Part;
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, half, image_.width, image_.height - half, GL_RGBA, GL_UNSIGNED_BYTE,
                        image_.rgba.data() + static_cast<std::size_t>(half) * image_.width * 4);
        image_ = {};
        halfUp_ = false;
        stage_ = Stage::Idle;
        return Upload::Whole;
    }
    Texture2D::Opacity opacity() const override { return opacity_; }
    void finish()
    {
        ASSERT_EQ(stage_, Stage::Decoding);
        ASSERT_TRUE(image_.loadFromFile(path_));
        image_.premultiply();
        opacity_ = Texture2D::Opacity::of(image_.width, image_.height, image_.rgba);
        stage_ = Stage::Ready;
    }
    int starts = 0;

private:
    std::string path_;
    bool refuses_;
    Stage stage_ = Stage::Idle;
    bool halfUp_ = false;
    Image image_;
    Texture2D::Opacity opacity_;
};

// With the platform decoding the pictures, the first frame's readying starts every decode at once
// and waits for them without decoding a pixel itself, uploads each as it is done, and the pictures
// draw; a copy let go is decoded again the same way. A platform that refuses leaves the decode to
// the texture's file, as without one.
TEST_F(Gles2DrawTest, PicturesDecodedInTheBackgroundUploadOnceDone)
{
    Gles2DriverProfile profile = backend().getDriverProfile();
    profile.blueFirstTextures = false;  // the browser's bitmaps are RGBA
    replaceBackend(profile);
    Renderer nothing;
    nothing.beginFrame(Director::getInstance()->getWinSize());
    nothing.endFrame();
    ASSERT_EQ(backend().uploadOneOf(nothing), Gles2RenderBackend::Readying::Uploaded) << "the programs settle first";
    constexpr int kSide = 16;
    const uint64_t bytes = static_cast<uint64_t>(kSide) * kSide * 4;
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "refused" : "decoded in the background");
        std::vector<HeldDecode*> decodes;  // owned by their textures
        TextureCache::getInstance()->setBackgroundDecoder([&](const std::string& path, int, int, bool) {
            auto decode = std::make_unique<HeldDecode>(path, refuses);
            decodes.push_back(decode.get());
            return decode;
        });
        std::vector<Texture2D*> textures;
        std::vector<Sprite*> sprites;
        for (const char* name : {"held-a.png", "held-b.png"}) {
            ASSERT_TRUE(Image::savePNG(scratchDir() + name, kSide, kSide, solidPixels(kSide, kSide, kGreen).data()));
            textures.push_back(TextureCache::getInstance()->addImage(scratchDir() + name));
            ASSERT_NE(textures.back(), nullptr);
            sprites.push_back(
                addSprite(scene(), textures.back(), Vec2(100.0f + 50.0f * static_cast<float>(textures.size()), 100)));
        }
        TextureCache::getInstance()->setBackgroundDecoder(nullptr);
        ASSERT_EQ(decodes.size(), 2u);
        Renderer list;
        list.beginFrame(Director::getInstance()->getWinSize());
        scene()->visit(&list, Mat4::identity());
        list.endFrame();

        const uint64_t live = backend().getCounters().liveTextureBytes;
        const uint64_t decodedBefore = Image::decodedBytes();
        if (refuses) {
            for (int call = 0; call < 4; ++call) {
                ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded) << call;
            }
            EXPECT_EQ(Image::decodedBytes(), decodedBefore + 2 * bytes) << "the files were not decoded";
        } else {
            ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Waiting);
            EXPECT_EQ(decodes[0]->starts + decodes[1]->starts, 2) << "not every decode started at once";
            EXPECT_EQ(Image::decodedBytes(), decodedBefore) << "decoded on the caller's side";
            for (std::size_t i = 0; i < decodes.size(); ++i) {
                decodes[i]->finish();
                ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded);
                EXPECT_EQ(backend().getCounters().liveTextureBytes, live + i * bytes) << "up before its last band";
                ASSERT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Uploaded);
                EXPECT_EQ(backend().getCounters().liveTextureBytes, live + (i + 1) * bytes);
                EXPECT_TRUE(textures[i]->isOpacityKnown()) << "its opacity did not come with it";
            }
        }
        EXPECT_EQ(backend().uploadOneOf(list), Gles2RenderBackend::Readying::Done);
        drawFrame();
        EXPECT_TRUE(near(pixel(150, 100), kGreen));
        EXPECT_TRUE(near(pixel(200, 100), kGreen));
        EXPECT_TRUE(textures[0]->getPixels().empty()) << "a CPU copy outlived the upload";

        if (!refuses) {
            textures[0]->releaseGpuCopy();
            drawFrame();
            EXPECT_EQ(decodes[0]->starts, 2) << "let go, it was not decoded again";
            EXPECT_FALSE(near(pixel(150, 100), kGreen)) << "drawn before its decode was done";
            decodes[0]->finish();
            drawFrame();
            EXPECT_FALSE(near(pixel(150, 100), kGreen)) << "drawn with half its bands";
            drawFrame();
            EXPECT_TRUE(near(pixel(150, 100), kGreen));
        }
        for (Sprite* sprite : sprites) sprite->removeFromParentAndCleanup(true);
        for (Texture2D* texture : textures) TextureCache::getInstance()->removeTexture(texture);
    }
}

// A texture kept resident goes up before its first draw (decoded on the worker meanwhile), stays
// up while nothing draws it, and then draws without an upload; let go, it is evicted like any.
TEST_F(Gles2DrawTest, TexturesKeptResidentUploadAheadAndStay)
{
    constexpr int kSide = 32;
    const std::string file = scratchDir() + "resident.png";
    std::vector<uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4, 255);
    ASSERT_TRUE(Image::savePNG(file, kSide, kSide, rgba.data()));
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    ASSERT_NE(texture, nullptr);
    const uint64_t bytes = static_cast<uint64_t>(kSide) * kSide * 4;
    const uint64_t before = backend().getCounters().liveTextureBytes;
    texture->keepResident(true);
    texture->keepResident(true);  // a second scene wants it too
    for (int frame = 0; frame < 600 && backend().getCounters().liveTextureBytes == before; ++frame) {
        drawFrame();
        SDL_Delay(1);
    }
    ASSERT_EQ(backend().getCounters().liveTextureBytes, before + bytes) << "never uploaded ahead";
    texture->keepResident(false);
    for (int frame = 0; frame < 240; ++frame) drawFrame();  // longer than an unused texture stays
    EXPECT_EQ(backend().getCounters().liveTextureBytes, before + bytes) << "one hold is left";
    const uint64_t uploaded = backend().getCounters().uploadedBytes;
    addSprite(scene(), texture, Vec2(100, 100));
    drawFrame();
    EXPECT_EQ(backend().getCounters().uploadedBytes, uploaded) << "its first draw uploaded it again";
    EXPECT_TRUE(near(pixel(100, 100), kWhite));

    texture->keepResident(false);
    texture->releaseGpuCopy();
    EXPECT_EQ(backend().getCounters().liveTextureBytes, before);
    drawFrame();
    EXPECT_EQ(backend().getCounters().liveTextureBytes, before + bytes) << "drawn, it comes back";
    EXPECT_TRUE(near(pixel(100, 100), kWhite));
    TextureCache::getInstance()->removeTexture(texture);
}

// A picture fading in over an opaque one on the same rectangle (a scenery cross-fade) gives the
// pixels that blending it over the other gives.
TEST_F(Gles2DrawTest, PictureFadingInOverAnOpaqueOneGivesTheBlend)
{
    // Pictures from a source, as atlases are, whose opacity is known once decoded; tall enough
    // to have opaque rows drawn unblended.
    const auto picture = [](const Color4B& c) {
        constexpr int kSide = 200;
        return Texture2D::createDeferred(
            kSide, kSide,
            [c] {
                std::vector<uint8_t> rgba;
                for (int i = 0; i < kSide * kSide; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
                return Texture2D::Pixels{kSide, kSide, std::move(rgba), {}};
            },
            "solid picture");
    };
    Texture2D* lower = picture(kRed);
    Texture2D* upper = picture(kBlue);
    ASSERT_FALSE(lower->loadPixels().empty());
    ASSERT_FALSE(upper->loadPixels().empty());
    addSprite(scene(), lower, Vec2(100, 100));
    Sprite* over = addSprite(scene(), upper, Vec2(100, 100));
    over->setOpacity(64);
    drawFrame();
    const Gles2Counters& counters = backend().getCounters();
    EXPECT_EQ(counters.drawCalls, 3) << "the lower one's opaque rows and its edges, then the upper one";
    EXPECT_DOUBLE_EQ(counters.blendedPixels + counters.opaquePixels, 2 * 200.0 * 200.0) << "each drawn whole";
    // blue * 64/255 + red * (1 - 64/255)
    EXPECT_TRUE(near(pixel(100, 100), Color4B(170, 32, 80, 255), 1));
    EXPECT_TRUE(near(pixel(100, 200), kBlack, 0)) << "outside the pair";

    over->setOpacity(255);  // opaque: the upper one alone
    drawFrame();
    EXPECT_TRUE(near(pixel(100, 100), kBlue, 0));
}

TEST_F(Gles2DrawTest, TwoPicturesFadingOverTheSceneGiveTheBlend)
{
    // Bands of two scenery sets in their cross-fade: both blended, one over the other, over what
    // is drawn before them. The upper band is the taller.
    scene()->addChild(LayerColor::create(kGreen, kWidth, kHeight));
    Sprite* lower = addSprite(scene(), solidTexture(200, 200, kRed), Vec2(100, 100));
    Sprite* upper = addSprite(scene(), solidTexture(200, 260, kBlue), Vec2(100, 130));
    lower->setOpacity(128);
    upper->setOpacity(64);
    drawFrame();
    // c = red * 128/255 + green * 127/255, then blue * 64/255 + c * 191/255
    EXPECT_TRUE(near(pixel(100, 100), Color4B(99, 96, 91, 255), 2));
    // blue * 64/255 + green * 191/255
    EXPECT_TRUE(near(pixel(100, 230), Color4B(28, 160, 103, 255), 2)) << "the upper band alone";
    EXPECT_TRUE(near(pixel(250, 300), kGreen, 0)) << "outside the pair";

    // The next frame draws the same picture from a state it sets up again.
    const std::vector<uint8_t> first = readPixels(0, 0, kWidth, kHeight);
    drawFrame();
    EXPECT_EQ(readPixels(0, 0, kWidth, kHeight), first);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Gles2DrawTest, ProgramThatDoesNotBuildIsLoggedOnceAndFallsBack)
{
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* logged;
    };
    const Case cases[] = {
        {"void main() { syntax error }", "void main() {}", "vertex shader does not compile"},
        {"void main() { gl_Position = vec4(0.0); }", "precision mediump float; void main() { syntax error }",
         "fragment shader does not compile"},
        // Both compile; the fragment shader reads a varying the vertex shader never declares.
        {"void main() { gl_Position = vec4(0.0); }",
         "precision mediump float; varying vec4 v_missing; void main() { gl_FragColor = v_missing; }", "does not link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        LogCapture logs;
        Sprite* sprite = addSprite(scene(), solidTexture(20, 20, kRed), Vec2(100, 100));
        GLProgram* broken = GLProgram::createWithSources(c.vertex, c.fragment);
        broken->link();
        sprite->setGLProgram(broken);
        drawFrame();
        drawFrame();
        EXPECT_TRUE(near(pixel(100, 100), kRed)) << "drawn with the default program";
        int failures = 0;
        int other = 0;
        for (const auto& line : logs.entries()) {
            if (line.priority != LogPriority::Error) continue;
            if (line.text.find(c.logged) != std::string::npos) {
                ++failures;
            } else {
                ++other;
            }
        }
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(other, 0);
        sprite->removeFromParent();
    }
}

TEST_F(Gles2DrawTest, ResizedDrawableLetterboxesTheDesignPicture)
{
    LayerColor* full = LayerColor::create(kWhite, kWidth, kHeight);
    scene()->addChild(full);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 480);  // twice as wide: bars left and right
    // The view learns of the new size from the window's events, so they are polled before the size
    // is read.
    view()->pollEvents();
    ASSERT_EQ(view()->getDrawableSize().width, 640.0f);
    drawFrame();
    const Rect viewport = view()->getViewportRect();
    // The height allows a scale of 1 and the width 2; the smaller one applies. The picture stays
    // 320 wide, and (640 - 320) / 2 leaves 160 pixels on each side.
    EXPECT_EQ(viewport.origin.x, 160.0f);
    EXPECT_EQ(viewport.size.width, 320.0f);
    // The offscreen driver keeps its 320-pixel surface, so only the left bar and the picture's
    // left half can be read back.
    EXPECT_EQ(countOff(Rect(160, 0, 160, 480), kWhite), 0);
    // x 150 is ten pixels left of the picture's edge at 160, so it has to show the backdrop and
    // not the white layer.
    EXPECT_TRUE(near(pixel(150, 240), Color4B(Gles2RenderBackend::kBackdropRgb[0], Gles2RenderBackend::kBackdropRgb[1],
                                              Gles2RenderBackend::kBackdropRgb[2], 255)))
        << "left bar";
}
