#include <gtest/gtest.h>

#include <algorithm>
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
    const std::string game = std::string(ROLVENA_RESOURCES_DIR) + "/fonts/Quelto_Basic.ttf";
    if (std::filesystem::exists(game)) return game;
    return "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf";
}

/// A backend that wants pixels, as a drawing one does, and draws nothing.
class PixelBackend : public RenderBackend {
public:
    void execute(const Renderer&) override {}
    bool wantsPixels() const override { return true; }
    bool captureFrame(const std::string&) override { return false; }
    int getDrawCallsLastFrame() const override { return 0; }
    int getVerticesLastFrame() const override { return 0; }
};

class LabelTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(testFont())) << "no test font: " << testFont();
        ASSERT_EQ(Director::getInstance()->getContentScaleFactor(), 2.0f);
    }
    static Size sizeOf(const std::string& text, float fontSize = 20.0f)
    {
        Label* label = Label::createWithTTF(text, testFont(), fontSize);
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
    EXPECT_EQ(one.height, six.height);

    const Size twoLines = sizeOf("123\n1");
    EXPECT_EQ(twoLines.width, three.width);
    EXPECT_EQ(twoLines.height, 2.0f * three.height);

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

    label->setDimensions(200.0f, 50.0f);
    EXPECT_EQ(label->getContentSize(), Size(200, 50));
    label->setDimensions(0.0f, 0.0f);
    EXPECT_EQ(label->getContentSize(), sizeOf("1234m"));

    EXPECT_TRUE(label->setTTFConfig(TTFConfig{"", 40.0f}));
    EXPECT_EQ(label->getTTFConfig().fontFilePath, testFont());
    EXPECT_EQ(label->getContentSize(), sizeOf("1234m", 40.0f));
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

    Renderer headless;
    headless.beginFrame(Size(320, 480));
    label->visit(&headless, Mat4::identity());
    EXPECT_EQ(headless.getQuadCount(), 0u);

    PixelBackend backend;
    Renderer drawing;
    drawing.setBackend(&backend);
    drawing.beginFrame(Size(320, 480));
    label->visit(&drawing, Mat4::identity());
    ASSERT_EQ(drawing.getQuadCount(), 1u);
    const Texture2D* texture = drawing.getDrawItems()[0].texture;
    ASSERT_NE(texture, nullptr);
    const Size size = label->getContentSize();
    EXPECT_NEAR(texture->getPixelsWide(), size.width * 2.0f, 1.0f);
    EXPECT_NEAR(texture->getPixelsHigh(), size.height * 2.0f, 1.0f);
    const auto& pixels = texture->getPixels();
    std::size_t inked = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] > 0) ++inked;
        ASSERT_LE(pixels[i - 3], pixels[i]) << "not premultiplied";
    }
    EXPECT_GT(inked, 0u);
    EXPECT_EQ(drawing.getVertices()[0].color, Color4B(128, 0, 0, 128));

    // Same text: the texture is reused.
    drawing.beginFrame(Size(320, 480));
    label->visit(&drawing, Mat4::identity());
    EXPECT_EQ(drawing.getDrawItems()[0].texture, texture);
}
