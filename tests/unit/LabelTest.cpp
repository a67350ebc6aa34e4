/*
 * Checks the size labels report and the glyph quads they hand to a renderer. The size tests need
 * no drawing at all. The others use a backend that asks for pixels and draws nothing, so the quads
 * and the atlas can be inspected in memory. The atlas test puts those quads together into a line
 * and compares it with SDL_ttf's own rendering. Labels are measured in points, and the fixture's
 * scale of 2 makes a point two pixels.
 */
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

/// The game's font when the resources have it, else a system font with Japanese glyphs.
std::string testFont()
{
    // The build has to define this macro, or the file does not compile.
    const std::string game = std::string(ROLVENA_RESOURCES_DIR) + "/fonts/Quelto_Basic.ttf";
    // The system font below is returned unchecked; SetUp stops the test when it is missing too.
    if (std::filesystem::exists(game)) return game;
    return "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
}

/// A backend that wants pixels, as a drawing one does, and draws nothing.
class PixelBackend : public RenderBackend {
public:
    void execute(const Renderer&) override {}
    // This flag is what makes a label produce quads: a renderer without a backend gets none from
    // the same visit.
    RenderCapabilities getCapabilities() const override { return {.drawsPixels = true}; }
    bool captureFrame(const std::string&) override { return false; }
    int getDrawCallsLastFrame() const override { return 0; }
    int getVerticesLastFrame() const override { return 0; }
};

class LabelTest : public EngineFixture {
protected:
    // The base fixture goes first, because the checks below need the Director it sets up. A failed
    // ASSERT here keeps the test body from running.
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(testFont())) << "no test font: " << testFont();
        // The tests turn points into pixels with a fixed factor of 2, so any other scale would
        // make their numbers wrong.
        ASSERT_EQ(Director::getInstance()->getContentScaleFactor(), 2.0f);
    }
    static Size sizeOf(const std::string& text, float fontSize = 20.0f)
    {
        Label* label = Label::createWithTTF(text, testFont(), fontSize);
        // ASSERT cannot be used in a function that returns a value, so a null label is reported
        // here and the zero size below avoids using it.
        EXPECT_NE(label, nullptr) << text;
        return label ? label->getContentSize() : Size::ZERO;
    }
};

}  // namespace

TEST_F(LabelTest, ContentSizeGrowsWithTheText)
{
    const Size one = sizeOf("1");
    const Size three = sizeOf("123");
    const Size six = sizeOf("123456");
    EXPECT_GT(one.width, 0.0f);
    EXPECT_GT(three.width, one.width);
    EXPECT_GT(six.width, three.width);
    EXPECT_GT(one.height, 0.0f);
    // The height is that of a line in the font, so it does not depend on how many characters there
    // are.
    EXPECT_EQ(one.height, six.height);

    // The width is that of the widest line, and each line adds one line height.
    const Size twoLines = sizeOf("123\n1");
    EXPECT_EQ(twoLines.width, three.width);
    EXPECT_EQ(twoLines.height, 2.0f * three.height);

    // Empty text has no size at all, not even the height of a line.
    EXPECT_EQ(sizeOf(""), Size::ZERO);
    EXPECT_GT(sizeOf("1", 40.0f).height, one.height);
}

TEST_F(LabelTest, JapaneseTextHasAWidth)
{
    EXPECT_GT(sizeOf("今回の結果").width, sizeOf("今").width);
}

TEST_F(LabelTest, SizesAreInPoints)
{
    // 20 points at scale 2 and 40 points at scale 1 open the font at the same pixel size.
    const Size atTwo = sizeOf("Score 1234m");
    Director::getInstance()->setContentScaleFactor(1.0f);
    const Size atOne = sizeOf("Score 1234m", 40.0f);
    // The same W pixels measure W / 2 points at scale 2 and W points at scale 1, hence the factor
    // of two.
    EXPECT_FLOAT_EQ(atOne.width, atTwo.width * 2.0f);
    EXPECT_FLOAT_EQ(atOne.height, atTwo.height * 2.0f);
}

TEST_F(LabelTest, TextAndBoxChangeTheSize)
{
    Label* label = Label::createWithTTF("0m", testFont(), 20.0f);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
    const float narrow = label->getContentSize().width;
    label->setString("1234m");
    EXPECT_EQ(label->getString(), "1234m");
    EXPECT_GT(label->getContentSize().width, narrow);

    // A box that is set replaces the measured size, whatever the text needs; 0 by 0 goes back to
    // measuring.
    label->setDimensions(200.0f, 50.0f);
    EXPECT_EQ(label->getContentSize(), Size(200, 50));
    label->setDimensions(0.0f, 0.0f);
    EXPECT_EQ(label->getContentSize(), sizeOf("1234m"));

    // An empty path keeps the present font and changes the size alone.
    EXPECT_TRUE(label->setTTFConfig(TTFConfig{"", 40.0f}));
    EXPECT_EQ(label->getTTFConfig().fontFilePath, testFont());
    EXPECT_EQ(label->getContentSize(), sizeOf("1234m", 40.0f));
    // A font that cannot be opened is refused, and the label keeps the one it had.
    EXPECT_FALSE(label->setTTFConfig(TTFConfig{"no/such/font.ttf", 20.0f}));
    EXPECT_EQ(label->getTTFConfig().fontFilePath, testFont());
}

TEST_F(LabelTest, MissingFontGivesNoLabelAndOneLogLine)
{
    const LogCapture log;
    EXPECT_EQ(Label::createWithTTF("text", "fonts/none.ttf", 20.0f), nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("fonts/none.ttf"), std::string::npos);
}

TEST_F(LabelTest, RendersTextOnlyForABackendThatWantsPixels)
{
    Label* label = Label::createWithTTF("Ab", testFont(), 20.0f);
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setOpacity(128);

    // No backend is set on this renderer, so nobody wants pixels and the label adds no quads.
    Renderer headless;
    headless.beginFrame(Size(320, 480));
    label->visit(&headless, Mat4::identity());
    EXPECT_EQ(headless.getQuadCount(), 0u);

    PixelBackend backend;
    Renderer drawing;
    drawing.setBackend(&backend);
    drawing.beginFrame(Size(320, 480));
    label->visit(&drawing, Mat4::identity());
    drawing.endFrame();
    ASSERT_EQ(drawing.getQuadCount(), 2u) << "a quad per glyph";
    ASSERT_EQ(drawing.getBatchCount(), 1u);
    // The colour is premultiplied by the label's opacity: red 255 * 128 / 255 = 128, with alpha
    // 128.
    EXPECT_EQ(drawing.getVertices()[0].color, Color4B(128, 0, 0, 128));
}

// Labels draw their glyphs from one shared atlas, each glyph rasterised once, and the glyphs
// together are the very pixels SDL_ttf renders for the whole line (kerning and shaping included).
TEST_F(LabelTest, GlyphsFromTheSharedAtlasMakeTheLineSdlTtfRenders)
{
    ASSERT_EQ(TTF_Init(), 0);                               // counted: the labels' own TTF_Init stands
    TTF_Font* font = TTF_OpenFont(testFont().c_str(), 40);  // 20 points at scale 2
    ASSERT_NE(font, nullptr);
    PixelBackend backend;
    Renderer drawing;
    drawing.setBackend(&backend);
    // Taken from the first text and compared with the texture of the later ones.
    const Texture2D* atlas = nullptr;
    for (const char* text :
         {"AVAWAy 1004m", "best 350m", "\xe4\xbb\x8a\xe5\x9b\x9e\xe3\x81\xae\xe7\xb5\x90\xe6\x9e\x9c"}) {
        SCOPED_TRACE(text);
        Label* label = Label::createWithTTF(text, testFont(), 20.0f);
        ASSERT_NE(label, nullptr);
        label->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        drawing.beginFrame(Size(320, 480));
        label->visit(&drawing, Mat4::identity());
        drawing.endFrame();
        ASSERT_EQ(drawing.getBatchCount(), 1u);
        if (!atlas) atlas = drawing.getDrawItems()[0].texture;
        ASSERT_EQ(drawing.getDrawItems()[0].texture, atlas) << "every label shares the atlas";
        const std::vector<uint8_t>& pixels = atlas->getPixels();
        ASSERT_FALSE(pixels.empty()) << "held until an upload";

        SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
        ASSERT_NE(rendered, nullptr);
        // In this format alpha is the fourth byte in memory on any machine, which the comparison
        // below relies on.
        SDL_Surface* line = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        // The box is the font's line height: a taller rendering is cut to it.
        const int w = line->w, h = static_cast<int>(label->getContentSize().height * 2.0f);
        ASSERT_EQ(label->getContentSize().width * 2.0f, static_cast<float>(w));
        // The comparison reads h rows of this surface, so it must have at least that many.
        ASSERT_LE(h, line->h);
        // The glyph quads put together: coverage over coverage.
        std::vector<int> drawn(static_cast<std::size_t>(w) * h, 0);
        const int atlasW = atlas->getPixelsWide(), atlasH = atlas->getPixelsHigh();
        for (std::size_t q = 0; q < drawing.getQuadCount(); ++q) {
            // Four vertices make a quad. As used here, 0 is bottom left, 1 bottom right and 2 top
            // left.
            const Vertex* quad = &drawing.getVertices()[q * 4];
            const int left = static_cast<int>(std::lround(quad[0].x * 2.0f));
            // Points count up from the bottom, rows down from the top. With h = 40, a glyph whose
            // top is at 18 points starts at row 40 - 36 = 4.
            const int top = h - static_cast<int>(std::lround(quad[2].y * 2.0f));
            const int qw = static_cast<int>(std::lround((quad[1].x - quad[0].x) * 2.0f));
            const int qh = static_cast<int>(std::lround((quad[2].y - quad[0].y) * 2.0f));
            // u and v are fractions of the atlas, so times its size they give the glyph's top left
            // texel.
            const int ax = static_cast<int>(std::lround(quad[2].u * atlasW));
            const int ay = static_cast<int>(std::lround(quad[2].v * atlasH));
            for (int y = 0; y < qh; ++y) {
                for (int x = 0; x < qw; ++x) {
                    const uint8_t* texel = &pixels[(static_cast<std::size_t>(ay + y) * atlasW + ax + x) * 4];
                    ASSERT_EQ(texel[0], texel[3]) << "white, premultiplied";
                    int& at = drawn[static_cast<std::size_t>(top + y) * w + left + x];
                    // Neighbouring glyphs may overlap, so coverage is blended and not simply
                    // added: 128 over 128 gives 128 + 128 * 127 / 255 = 191, and the result cannot
                    // pass 255.
                    at += texel[3] * (255 - at) / 255;
                }
            }
        }
        SDL_LockSurface(line);
        int differing = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by the pitch, since SDL may pad them beyond w * 4 bytes.
                const int expected = static_cast<const uint8_t*>(line->pixels)[y * line->pitch + x * 4 + 3];
                // Differences are counted, so a bad line gives one failure with a number and not
                // one for each pixel.
                differing += expected != drawn[static_cast<std::size_t>(y) * w + x];
            }
        }
        SDL_UnlockSurface(line);
        SDL_FreeSurface(line);
        EXPECT_EQ(differing, 0);
    }
    // Every "A" of a label comes from one place in the atlas.
    Label* again = Label::createWithTTF("AAAA", testFont(), 20.0f);
    again->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    drawing.beginFrame(Size(320, 480));
    again->visit(&drawing, Mat4::identity());
    ASSERT_EQ(drawing.getQuadCount(), 4u);
    // Vertex q * 4 is the first corner of each quad, so equal u values mean the four letters use
    // the same column of the atlas.
    for (std::size_t q = 1; q < 4; ++q) EXPECT_EQ(drawing.getVertices()[q * 4].u, drawing.getVertices()[0].u);
    // The font has to be closed while SDL_ttf is still running. TTF_Quit then undoes just the
    // TTF_Init of this test.
    TTF_CloseFont(font);
    TTF_Quit();
}
