// The help overlay: scene codes on opening and closing, closing by any touch, its removal after the
// page's 0.2 s fade, and its scaling to the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScreenFixture.h"
#include "Screens/HelpLayer.h"
#include "engine/core/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kHelpTag = 28;

class HelpScreenTest : public ScreenFixture {
protected:
    /// A scene holding an open help layer, drawn once.
    HelpLayer* openHelp(HelpLayer* help)
    {
        const engine::RefPtr<HelpLayer> keep(help);  // a scene change drains the pool before it is added
        auto* scene = engine::Scene::create();
        runScene(scene);
        EXPECT_NE(help, nullptr);
        if (!help) return nullptr;
        scene->addChild(help, kHelpTag, kHelpTag);
        step();
        return help;
    }
    engine::Scene* scene() const { return engine::Director::getInstance()->getRunningScene(); }
};

TEST_F(HelpScreenTest, OpeningReportsHelpAndClosingReportsTitleOnce)
{
    openHelp(HelpLayer::create());
    EXPECT_EQ(journal_, std::vector<std::string>{"onSceneEnter(3)"});

    tap(engine::Vec2(10.0f, 10.0f));
    step(kFramesPerSecond);
    EXPECT_EQ(scene()->getChildByTag(kHelpTag), nullptr);
    EXPECT_EQ(journal_, (std::vector<std::string>{"onSceneEnter(3)", "onSceneEnter(1)"}));
}

TEST_F(HelpScreenTest, ATouchOnThePageOrTheBackgroundCloses)
{
    const engine::Vec2 places[] = {{160.0f, 240.0f} /* the page */, {5.0f, 470.0f} /* background only */};
    for (const engine::Vec2& place : places) {
        SCOPED_TRACE(testing::Message() << "touch at " << place.x << ", " << place.y);
        journal_.clear();
        openHelp(HelpLayer::create());
        tap(place);
        step(kFramesPerSecond);
        EXPECT_EQ(scene()->getChildByTag(kHelpTag), nullptr);
        EXPECT_EQ(count("onSceneEnter(1)"), 1u);
    }
}

TEST_F(HelpScreenTest, GoneWhenThePageHasFadedBeforeTheBackgroundHas)
{
    HelpLayer* help = openHelp(HelpLayer::create());
    engine::RefPtr<HelpLayer> keep(help);
    const engine::Node* background = help->getChildByTag(HelpLayer::kTagBackMenu);
    ASSERT_NE(background, nullptr);

    touchDown(0, engine::Vec2(5.0f, 5.0f));
    step();
    touchUp(0, engine::Vec2(5.0f, 5.0f));
    step();  // the touch ends and the fades start here
    step(10);
    ASSERT_EQ(scene()->getChildByTag(kHelpTag), help) << "still open before 0.2 s";
    EXPECT_EQ(count("onSceneEnter(1)"), 0u);

    step(4);
    EXPECT_EQ(scene()->getChildByTag(kHelpTag), nullptr) << "gone once the page's 0.2 s fade ends";
    EXPECT_GT(background->getOpacity(), 0) << "the 0.3 s background fade is cut short";
    EXPECT_EQ(count("onSceneEnter(1)"), 1u);
}

TEST_F(HelpScreenTest, DefinedBackSceneIsReportedOnClosing)
{
    openHelp(HelpLayer::createWithDefinedBackScene(GameSceneCode::Result));
    tap(engine::Vec2(10.0f, 10.0f));
    step(kFramesPerSecond);
    EXPECT_EQ(journal_, (std::vector<std::string>{"onSceneEnter(3)", "onSceneEnter(2)"}));
}

struct ScalingCase {
    engine::Size frame;  // pixels
    float windowHeight;  // points, at 320 points wide
};

class HelpScalingTest : public HelpScreenTest, public testing::WithParamInterface<ScalingCase> {
protected:
    HelpScalingTest() { useFrameSize(GetParam().frame.width, GetParam().frame.height); }
};

TEST_P(HelpScalingTest, BackgroundStretchesToTheWindowAndThePageKeepsItsShape)
{
    // The background is drawn for 320 x 480 points: it stretches to the window on each axis; the
    // page takes the smaller of the two factors.
    const float height = GetParam().windowHeight;
    HelpLayer* help = openHelp(HelpLayer::create());
    auto* menu = help->getChildByTag(HelpLayer::kTagBackMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getChildrenCount(), 1u);
    const engine::Node* item = menu->getChildren().front();
    EXPECT_FLOAT_EQ(item->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(item->getScaleY(), height / 480.0f);
    EXPECT_FLOAT_EQ(item->getBoundingBox().size.height, height);
    EXPECT_EQ(menu->getPosition(), engine::Vec2(160.0f, height * 0.5f));

    const engine::Node* page = help->getChildByTag(HelpLayer::kTagPage);
    ASSERT_NE(page, nullptr);
    const float pageScale = std::min(1.0f, height / 480.0f);
    EXPECT_FLOAT_EQ(page->getScaleX(), pageScale);
    EXPECT_FLOAT_EQ(page->getScaleY(), pageScale);
    EXPECT_EQ(page->getPosition(), engine::Vec2(160.0f, height * 0.5f));
}

INSTANTIATE_TEST_SUITE_P(Windows, HelpScalingTest,
                         testing::Values(ScalingCase{{720.0f, 1280.0f}, 569.0f}, ScalingCase{{768.0f, 1024.0f}, 427.0f},
                                         ScalingCase{{640.0f, 960.0f}, 480.0f}));

}  // namespace
