// Every screen at every phone shape, drawn for real: the art covers the whole picture (no pixel of
// the black the picture is cleared to shows through) and every text and button lies inside it.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Game/GameScene.h"
#include "GameApp.h"
#include "OffscreenWindow.h"
#include "Screens/ClearLayer.h"
#include "Screens/TitleLayer.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"

using namespace engine;

namespace {

struct Shape {
    const char* name;
    // Rounded up where the ratio gives a fraction: 320 * 19.5 / 9 = 693.3 becomes 694.
    int height;  // pixels of a 320-pixel wide frame, one pixel a point
};

void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

// 3:4, the reference 2:3, 16:9, 19.5:9 and 21:9 (a 333 x 777 window), and common phones: a 540 x 1170
// window, and pages of 390 x 844 and 360 x 800 CSS pixels.
const Shape kShapes[] = {{"3x4", 427},  {"2x3", 480},      {"16x9", 569},    {"19_5x9", 694},
                         {"21x9", 747}, {"540x1170", 693}, {"390x844", 692}, {"360x800", 711}};
constexpr int kWidth = 320;
constexpr float kInsideSlack = 1.0f;  // points a box may overhang (outlines, rounding)

class FrameShapeTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window_.open(Size(kWidth, static_cast<float>(GetParam().height))));
        ASSERT_TRUE(window_.launch(app_));
    }

    void TearDown() override { window_.close(); }

    static void frames(int count)
    {
        for (int i = 0; i < count; ++i) Director::getInstance()->mainLoop(true);
    }

    /// Pixels of the window that no art covers in the next frame.
    int uncoveredPixels(const std::string& screen) const
    {
        const int height = GetParam().height;
        std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth * height * 4));
        window_.view()->runBeforeNextSwap(
            [&] { glReadPixels(0, 0, kWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()); });
        Director::getInstance()->mainLoop(true);
        int uncovered = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            if (isClearColour(&rgba[i])) ++uncovered;
        }
        if (uncovered > 0) {
            std::printf("%s: %d uncovered pixels, lowest row %d\n", screen.c_str(), uncovered,
                        lowestUncoveredRow(rgba));
        }
        return uncovered;
    }

    /// The black the picture is cleared to, or the backdrop beside it (a picture short of the window).
    static bool isClearColour(const unsigned char* rgb)
    {
        const unsigned char* backdrop = Gles2RenderBackend::kBackdropRgb;
        // Alpha is ignored, and art that is exactly one of these two colours counts as uncovered
        // too.
        return (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) ||
               (rgb[0] == backdrop[0] && rgb[1] == backdrop[1] && rgb[2] == backdrop[2]);
    }

    // `glReadPixels` delivers the bottom row first, so the first match is in the lowest row. Byte
    // 5120 is pixel 1280, which is row 4. The result is -1 when every pixel is covered.
    static int lowestUncoveredRow(const std::vector<unsigned char>& rgba)
    {
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            if (isClearColour(&rgba[i])) return static_cast<int>(i / 4 / kWidth);
        }
        return -1;
    }

    /// Texts and buttons that are shown and stick out of the picture, as "name at x,y wxh".
    static void collectOutside(const Node* node, std::vector<std::string>& outside)
    {
        // A hidden node hides its whole subtree, so the walk ends here. A node with zero opacity
        // is only left out itself; its children are still visited below.
        if (!node->isVisible()) return;
        const bool matters = dynamic_cast<const Label*>(node) || dynamic_cast<const MenuItem*>(node);
        if (matters && node->getOpacity() > 0) {
            const Size size = node->getContentSize();
            const Vec2 a = node->convertToWorldSpace(Vec2::ZERO);
            const Vec2 b = node->convertToWorldSpace(Vec2(size.width, size.height));
            const Size win = Director::getInstance()->getWinSize();
            // A negative scale can swap the two converted corners, so the edges are sorted before
            // they are compared.
            const float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
            const float bottom = std::min(a.y, b.y), top = std::max(a.y, b.y);
            // On a 320-point wide picture a right edge at 321 still passes, while 321.5 is
            // recorded.
            if (left < -kInsideSlack || bottom < -kInsideSlack || right > win.width + kInsideSlack ||
                top > win.height + kInsideSlack) {
                char text[160];
                std::snprintf(text, sizeof text, "%s tag %d at %.0f,%.0f to %.0f,%.0f",
                              dynamic_cast<const Label*>(node) ? "label" : "button", node->getTag(), left, bottom,
                              right, top);
                outside.emplace_back(text);
            }
        }
        for (const Node* child : node->getChildren()) collectOutside(child, outside);
    }

    // The pixel check draws one more frame, and the boxes are then collected from the scene as
    // that frame left it. Failures are not fatal, so the later screens are still checked.
    void expectScreen(const std::string& screen)
    {
        SCOPED_TRACE(std::string(GetParam().name) + " " + screen);
        EXPECT_EQ(uncoveredPixels(screen), 0);
        std::vector<std::string> outside;
        collectOutside(Director::getInstance()->getRunningScene(), outside);
        for (const std::string& what : outside) ADD_FAILURE() << what << " sticks out of the picture";
    }

    /// Where a node's pixels land when it is drawn alone over black: every other node of the scene
    /// is hidden for one frame. Pixels, origin bottom-left; empty when nothing is drawn.
    struct Ink {
        // The bounds are inclusive: left 5 and right 5 is one column. That is why emptiness is
        // right < left and not equality.
        int left = 0, bottom = 0, right = -1, top = -1;
        bool empty() const { return right < left; }
    };
    Ink inkOf(Node* target)
    {
        std::vector<Node*> hidden;
        hideAllBut(Director::getInstance()->getRunningScene(), target, hidden);
        const int height = GetParam().height;
        std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth * height * 4));
        window_.view()->runBeforeNextSwap(
            [&] { glReadPixels(0, 0, kWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()); });
        Director::getInstance()->mainLoop(true);
        for (Node* node : hidden) node->setVisible(true);
        Ink ink{kWidth, height, -1, -1};
        constexpr int kInkLevel = 24;  // of 255 in any channel: antialiasing's faintest edge is not ink
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = &rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
                if (std::max({p[0], p[1], p[2]}) < kInkLevel) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
        }
        return ink;
    }
    /// Hides what is neither `target`, nor inside it, nor one of its ancestors.
    static bool hideAllBut(Node* node, Node* target, std::vector<Node*>& hidden)
    {
        if (node == target) return true;
        bool holdsTarget = false;
        for (Node* child : node->getChildren()) holdsTarget = hideAllBut(child, target, hidden) || holdsTarget;
        if (!holdsTarget && node->isVisible()) {
            node->setVisible(false);
            hidden.push_back(node);
        }
        return holdsTarget;
    }

    // Null when the running scene is not a `GameScene`, so the test asserts it before relying on
    // it.
    GameScene* play() const { return dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene()); }

    OffscreenWindow window_;
    GameApp app_;
};

TEST_P(FrameShapeTest, EveryScreenCoversThePictureAndKeepsItsTextsAndButtonsInside)
{
    Director* director = Director::getInstance();
    frames(30);
    expectScreen("title");

    auto* title = dynamic_cast<TitleLayer*>(director->getRunningScene());
    ASSERT_NE(title, nullptr);
    title->helpTouched(nullptr);
    frames(30);
    expectScreen("help");

    director->replaceScene(GameScene::sceneWithGameMode(GameMode::Normal));
    frames(10);
    ASSERT_NE(play(), nullptr);
    expectScreen("tap-to-start");

    const Size win = director->getWinSize();
    window_.view()->queueTouch(GLView::TouchPhase::Began, 0, Vec2(win.width / 2, win.height / 2));
    window_.view()->queueTouch(GLView::TouchPhase::Ended, 0, Vec2(win.width / 2, win.height / 2));
    frames(2);
    ASSERT_TRUE(play()->getIsGameStart());
    window_.view()->queueTouch(GLView::TouchPhase::Began, 0, Vec2(win.width / 2, win.height / 2));
    frames(40);
    expectScreen("ride");

    play()->pauseGame(false);
    frames(5);
    expectScreen("pause");

    director->replaceScene(ClearLayer::sceneWithResult(GameMode::Normal, 1234));
    frames(90);
    expectScreen("result");
}

// The title's ground is whole: under the front picture's road, down to the bottom edge, the scenery
// shows only earth, never the meadow of the stretched scenery behind it (a stripe of it cut through
// the earth under the lower buttons on tall screens).
TEST_P(FrameShapeTest, TitleGroundIsEarthDownToTheBottom)
{
    frames(30);
    auto* title = dynamic_cast<TitleLayer*>(Director::getInstance()->getRunningScene());
    ASSERT_NE(title, nullptr);
    std::vector<Node*> hidden;
    for (Node* child : title->getChildren()) {
        const int tag = child->getTag();
        const bool scenery = tag == TitleLayer::kTagFarScenery || tag == TitleLayer::kTagNearScenery ||
                             tag == TitleLayer::kTagFrontPicture;
        if (!scenery && child->isVisible()) {
            child->setVisible(false);
            hidden.push_back(child);
        }
    }
    const int height = GetParam().height;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth * height * 4));
    window_.view()->runBeforeNextSwap(
        [&] { glReadPixels(0, 0, kWidth, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()); });
    Director::getInstance()->mainLoop(true);
    for (Node* node : hidden) node->setVisible(true);

    // The road of the front picture (centred, unscaled) lies 35-45 points above the bottom edge of a
    // 480-point screen, so the rows up to 20 points above that edge are its earth (none on a 3:4
    // screen, whose bottom edge cuts the road).
    constexpr int kEarthAboveFrontBottom = 20;
    constexpr int kGreenLead = 30;  // of 255: green over red and blue, as meadow is and earth is not
    const int earthTop = (height - 480) / 2 + kEarthAboveFrontBottom;
    int meadow = 0;
    int highest = -1;
    for (int y = 0; y < earthTop; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = &rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
            if (p[1] > p[0] + kGreenLead && p[1] > p[2] + kGreenLead) {
                ++meadow;
                highest = y;
            }
        }
    }
    EXPECT_EQ(meadow, 0) << GetParam().name << ": meadow green in the earth below row " << earthTop << ", up to row "
                         << highest;
}

// The caption of each result block stands over its number and unit with a clear gap between their
// pixels, however tall the screen and however many digits.
TEST_P(FrameShapeTest, ResultCaptionsKeepClearOfTheirNumbers)
{
    Director* director = Director::getInstance();
    for (const long long metres : {7LL, 1234LL}) {
        ClearLayer* result = ClearLayer::createWithResult(GameMode::Normal, metres);
        ASSERT_NE(result, nullptr);
        Scene* scene = Scene::create();
        scene->addChild(result, 1, 1);
        director->replaceScene(scene);
        frames(90);
        struct Block {
            const char* name;
            Label* caption;
            Label* number;
            Label* unit;
        };
        const Block blocks[] = {
            {"score", result->getScoreTitleLabel(), result->getScoreLabel(), result->getScorePtLabel()},
            {"best", result->getBestTitleLabel(), result->getBestLabel(), result->getBestPtLabel()},
        };
        for (const Block& block : blocks) {
            SCOPED_TRACE(std::string(GetParam().name) + " " + block.name + " of " + std::to_string(metres) + " m");
            ASSERT_TRUE(block.caption && block.number && block.unit);
            const Ink caption = inkOf(block.caption);
            ASSERT_FALSE(caption.empty());
            for (Label* below : {block.number, block.unit}) {
                const Ink ink = inkOf(below);
                ASSERT_FALSE(ink.empty()) << below->getString();
                const bool sideBySide = ink.right < caption.left || caption.right < ink.left;
                if (sideBySide) continue;
                EXPECT_GE(caption.bottom - ink.top, 2) << "\"" << below->getString() << "\" reaches row " << ink.top
                                                       << ", the caption starts at row " << caption.bottom;
            }
        }
    }
}

// The shape's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores; hence "19_5x9" and no dot.
INSTANTIATE_TEST_SUITE_P(Phones, FrameShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
