// The result screen: the new-record rule with its particles and single review request, the play
// count, the buttons and the share text, and the panel's place on short and tall screens.
#include <gtest/gtest.h>

#include <string>

#include "Game/GameScene.h"
#include "ScreenFixture.h"
#include "Screens/ClearLayer.h"
#include "Screens/ShareText.h"
#include "Screens/TitleLayer.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/storage/UserDefault.h"

namespace {

// Puts a result screen on show for a chosen score and stored best, then reads back its nodes, the
// calls logged in journal_ and the audio log. A test that needs a stored best or play count writes
// it before enterResult, since the screen is made and entered there. Nodes are then found by the
// tags in ClearLayer, and the menu's buttons by their place in it. The journal runs on through a
// test, so it is cleared before the action whose calls are compared. The layout tests at the end
// build on the same fixture and repeat one check for several frame sizes.
class ResultScreenTest : public ScreenFixture {
protected:
    /// Enters a result scene directly (its entering transition finishes at once) and draws it once.
    ClearLayer* enterResult(long long score, GameMode mode = GameMode::Normal)
    {
        // A result replacing a result would lose the atlas to the old one's destructor: leave first.
        if (engine::Director::getInstance()->getRunningScene()) runScene(engine::Scene::create());
        engine::Scene* scene = ClearLayer::sceneWithResult(mode, score);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the caller gets nullptr to assert on.
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        runScene(scene);
        step();
        // The layer is a child of the scene under tag 1; the cast gives nullptr if nothing of that
        // type is there.
        return dynamic_cast<ClearLayer*>(scene->getChildByTag(1));
    }
    // Returns nullptr when the menu is missing or has too few children. A negative index becomes a
    // huge unsigned number in the cast, so it gives nullptr too.
    static engine::Node* button(ClearLayer* result, int index)
    {
        engine::Node* menu = result->getChildByTag(ClearLayer::kTagButtonMenu);
        return menu && menu->getChildrenCount() > static_cast<std::size_t>(index) ? menu->getChildren()[index]
                                                                                  : nullptr;
    }
    // These are positions in the menu's child order, so adding or moving a button in the screen
    // means changing them here.
    static constexpr int kTitleButton = 0;
    static constexpr int kRetryButton = 1;
    static constexpr int kShareButton = 2;
};

// Because the best is already updated, a record shows as a score equal to the best, not above it:
// 300 against 300 counts, 299 against 300 does not. Zero is the exception, as 0 against 0 is equal
// but no record.
TEST_F(ResultScreenTest, NewRecordShowsBadgeParticlesAndOneReviewRequestASecondLater)
{
    // The play scene stores a better run as the best before the result is built.
    const struct {
        const char* name;
        long long score;
        long long storedBest;
        bool newRecord;
    } cases[] = {
        {"a run of 0 with no best", 0, 0, false},
        {"a run that set the best", 300, 300, true},
        {"a run below the best", 299, 300, false},
        {"the first metre", 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one journal, so a popup from an earlier case would otherwise be counted
        // again.
        journal_.clear();
        PrivateUserDefault::setNormalBestScore(1, c.storedBest);
        ClearLayer* result = enterResult(c.score);
        ASSERT_NE(result, nullptr);
        const engine::Node* badge = result->getChildByTag(ClearLayer::kTagNewRecord);
        // The badge node must exist in every case and only its visibility changes, whereas the
        // particle node is present only for a record.
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->isVisible(), c.newRecord);
        EXPECT_EQ(result->getChildByTag(ClearLayer::kTagParticles) != nullptr, c.newRecord);

        // The check is made ten frames before the second is up and again ten frames after it, so
        // that the frames spent in enterResult do not matter. The last wait of three seconds would
        // catch a repeating timer.
        step(kFramesPerSecond - 10);
        EXPECT_EQ(count("showReviewPopup()"), 0u) << "not before a second";
        step(20);
        EXPECT_EQ(count("showReviewPopup()"), c.newRecord ? 1u : 0u);
        step(3 * kFramesPerSecond);
        EXPECT_EQ(count("showReviewPopup()"), c.newRecord ? 1u : 0u) << "only once";
    }
}

TEST_F(ResultScreenTest, ParticlesStartAboveTheTopCentre)
{
    // The score equals the stored best, which makes this a record; without one there would be no
    // particle node to look at.
    PrivateUserDefault::setNormalBestScore(1, 42);
    ClearLayer* result = enterResult(42);
    const engine::Node* particles = result->getChildByTag(ClearLayer::kTagParticles);
    ASSERT_NE(particles, nullptr);
    // The view is 480 points high here, so y is 630: the particles start 150 points above the
    // visible top.
    EXPECT_EQ(particles->getPosition(), engine::Vec2(160.0f, 480.0f + 150.0f));
    EXPECT_EQ(particles->getLocalZOrder(), 30);
}

TEST_F(ResultScreenTest, EachResultCountsOnePlayWhenItsTransitionHasFinished)
{
    // No count is stored yet, so the first result reports 1 and the second, further down, reports
    // 2. Comparing the whole journal also fixes the order: scene entry, then the report, then the
    // advertisement.
    ASSERT_NE(enterResult(10), nullptr);
    EXPECT_EQ(journal_, (std::vector<std::string>{"onSceneEnter(2)", "reportFlurryWithGameCount(1)",
                                                  "showInterstitialAdWithCount(1)"}));
    EXPECT_EQ(audio().getCurrentMusic(), "BGM_Result.mp3");
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());

    // Shown through a fade, as after a run: counted only once the fade is over.
    journal_.clear();
    // enterResult would finish the transition at once, so this part does its work by hand. The old
    // result has to be gone before sceneWithResult builds the new one, for the reason given in
    // that helper.
    runScene(engine::Scene::create());
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(0.3f, ClearLayer::sceneWithResult(GameMode::Normal, 20)));
    // Five frames fall inside the 0.3 second fade; the thirty that follow carry it past its end.
    step(5);
    EXPECT_EQ(count("reportFlurryWithGameCount(2)"), 0u);
    step(30);
    EXPECT_EQ(count("reportFlurryWithGameCount(2)"), 1u);
    EXPECT_EQ(count("showInterstitialAdWithCount(2)"), 1u);
    EXPECT_EQ(PrivateUserDefault::getPlayCount(), 2);
}

// One is added and the sum held at the limit: 2147483646 gives 2147483647, which then stays as it
// is. A negative count is not reset to zero but also goes up by one, from -5 to -4.
TEST_F(ResultScreenTest, ThePlayCountStopsAtTheLargestThirtyTwoBitNumber)
{
    // A hand-edited or very old store: the count must neither wrap nor overflow.
    const struct {
        int stored;
        int reported;
    } cases[] = {{2147483646, 2147483647}, {2147483647, 2147483647}, {-5, -4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        PrivateUserDefault::setPlayCount(c.stored);
        journal_.clear();
        ASSERT_NE(enterResult(10), nullptr);
        EXPECT_EQ(count("reportFlurryWithGameCount(" + std::to_string(c.reported) + ")"), 1u);
        EXPECT_EQ(count("showInterstitialAdWithCount(" + std::to_string(c.reported) + ")"), 1u);
        engine::UserDefault::destroyInstance();  // read back as the next launch would
        EXPECT_EQ(PrivateUserDefault::getPlayCount(), c.reported);
    }
}

TEST_F(ResultScreenTest, TitleButtonWorksOnceThenFadesToTheTitle)
{
    ClearLayer* result = enterResult(10);
    journal_.clear();
    audio().clearCalls();
    engine::Node* title = button(result, kTitleButton);
    ASSERT_NE(title, nullptr);
    // The tap runs the button's action and leaves the item disabled. The two direct activate calls
    // must then add nothing, which the exact journal and the effect count of one both show.
    tapNode(title);
    auto* item = dynamic_cast<engine::MenuItem*>(title);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    item->activate();  // a second press before the fade has begun
    item->activate();
    EXPECT_EQ(journal_,
              (std::vector<std::string>{"reportFlurryWithEvent(E_TITLE_BUTTON)", "showInterstitialAdEveryTime()"}));
    // Stops the test before the two indexed reads below if fewer calls were logged. The order
    // matters: the music is stopped first, then the button sound is played.
    ASSERT_GE(audio().getCalls().size(), 2u);
    EXPECT_EQ(audio().getCalls()[0].name, "stopBackgroundMusic");
    EXPECT_EQ(audio().getCalls()[1].file, "SE_Enter.mp3");
    EXPECT_EQ(audio().count("playEffect", "SE_Enter.mp3"), 1u);

    step(kFramesPerSecond);
    // The title is itself the running scene, unlike the result layer, which is a child of its
    // scene.
    EXPECT_NE(dynamic_cast<TitleLayer*>(engine::Director::getInstance()->getRunningScene()), nullptr);
}

TEST_F(ResultScreenTest, RetryFadesIntoANormalRunWithoutAnInterstitial)
{
    ClearLayer* result = enterResult(10);
    journal_.clear();
    audio().clearCalls();
    tapNode(button(result, kRetryButton));
    // Comparing the whole journal, not just searching it, is what shows that no advertisement call
    // was made.
    EXPECT_EQ(journal_, std::vector<std::string>{"reportFlurryWithEvent(E_RETRY_BUTTON)"});
    ASSERT_GE(audio().getCalls().size(), 2u);
    EXPECT_EQ(audio().getCalls()[0].name, "stopBackgroundMusic");
    EXPECT_EQ(audio().getCalls()[1].file, "SE_Enter.mp3");

    step(kFramesPerSecond);
    auto* game = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getGameMode(), GameMode::Normal);
}

TEST_F(ResultScreenTest, ShareSendsTheRunAsTextWithDecomposedVoicedKana)
{
    // The bytes E3 82 99 are the combining voiced sound mark U+3099 in UTF-8, so た followed by
    // them displays as だ but is a different string. A hex escape swallows any hex digits after it;
    // here kana, w or the end of the literal follow, so the escapes end where they should.
    const std::string message = share::resultMessage(57);
    EXPECT_EQ(message,
              "うぇーーいww今回57m進んた\xE3\x82\x99うぇーーーいwてかくっそ難しいんた\xE3\x82\x99けと\xE3\x82\x99www"
              "\n#クエルト #Quelto #ロルヴェナ\n【Storeはコチラ☆】https://rolvena.example/app");
    // The single-character forms must be absent, which would catch text that had been normalised
    // to composed kana.
    EXPECT_EQ(message.find("だ"), std::string::npos);
    EXPECT_EQ(message.find("ど"), std::string::npos);
    // A negative distance is written with its sign, not raised to zero.
    EXPECT_NE(share::resultMessage(-3).find("今回-3m"), std::string::npos);

    ClearLayer* result = enterResult(57);
    journal_.clear();
    tapNode(button(result, kShareButton));
    EXPECT_EQ(journal_, (std::vector<std::string>{"reportFlurryWithEvent(E_TWITTER)",
                                                  "launchTwitterWithMessage(" + message + ")"}));
}

TEST_F(ResultScreenTest, BestBlockTakesTheCaptionWidthForAShortBest)
{
    // With 0 the number and its unit are narrower than the caption, so the caption sets the
    // block's width; 1234567 is the long value for comparison. Either way the right edge must stay
    // at 300 of 320 points.
    for (long long best : {0LL, 1234567LL}) {
        SCOPED_TRACE(best);
        PrivateUserDefault::setNormalBestScore(1, best);
        ClearLayer* result = enterResult(0);
        const engine::Node* block = result->getChildByTag(ClearLayer::kTagBestBlock);
        ASSERT_NE(block, nullptr);
        const float numberAndUnit =
            result->getBestLabel()->getBoundingBox().size.width + result->getBestPtLabel()->getBoundingBox().size.width;
        const float caption = result->getBestTitleLabel()->getBoundingBox().size.width;
        EXPECT_EQ(result->getBestLabel()->getString(), std::to_string(best));
        EXPECT_FLOAT_EQ(block->getContentSize().width, std::max(numberAndUnit, caption));
        EXPECT_FLOAT_EQ(block->getPositionX() + block->getContentSize().width, 300.0f) << "20 points from the edge";
        // The caption's box is in the block's coordinates, so its right edge is converted before
        // it is compared with 300. The extra 0.01 allows for float rounding.
        const float captionRight =
            block->convertToWorldSpace(engine::Vec2(result->getBestTitleLabel()->getBoundingBox().getMaxX(), 0.0f)).x;
        EXPECT_LE(captionRight, 300.0f + 0.01f);
        // If a change of font made the caption the narrower one, the width check would still pass
        // without testing the caption, so the premise is checked as well.
        if (best == 0) {
            EXPECT_GT(caption, numberAndUnit) << "the case this test is about";
        }
    }
}

TEST_F(ResultScreenTest, ScoreBlockIsCentredOnThePanelBottom)
{
    ClearLayer* result = enterResult(1234);
    const engine::Node* block = result->getChildByTag(ClearLayer::kTagScoreBlock);
    const engine::Node* panel = result->getChildByTag(ClearLayer::kTagPanel);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(panel, nullptr);
    // The block's x is its left edge, so half its width is added to reach the centre at 160; its y
    // sits on the panel's lower edge.
    EXPECT_FLOAT_EQ(block->getPositionX() + block->getContentSize().width * 0.5f, 160.0f);
    EXPECT_FLOAT_EQ(block->getPositionY(), panel->getBoundingBox().getMinY());
    EXPECT_EQ(result->getScoreLabel()->getString(), "1234");
    EXPECT_EQ(result->getScorePtLabel()->getString(), "m");
    EXPECT_EQ(result->getScoreTitleLabel()->getString(), "今回の結果");
}

struct PanelCase {
    engine::Size frame;  // pixels
    // This and the expected results below are in points, unlike the frame. raised says that the
    // panel has been pushed up to clear the buttons and no longer hangs from the top.
    float menuY;
    float buttonScale;
    bool raised;
};

class ResultLayoutTest : public ResultScreenTest, public testing::WithParamInterface<PanelCase> {
protected:
    // The constructor runs before SetUp, so the frame size is already chosen when the fixture sets
    // itself up.
    ResultLayoutTest() { useFrameSize(GetParam().frame.width, GetParam().frame.height); }
};

TEST_P(ResultLayoutTest, PanelHangsFromTheTopUnlessItWouldReachTheButtons)
{
    const PanelCase& c = GetParam();
    ClearLayer* result = enterResult(5);
    const float height = engine::Director::getInstance()->getWinSize().height;
    const engine::Node* menu = result->getChildByTag(ClearLayer::kTagButtonMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), engine::Vec2(160.0f, c.menuY));
    const engine::Node* retry = button(result, kRetryButton);
    EXPECT_FLOAT_EQ(retry->getScale(), c.buttonScale);
    // The button's box is in the menu's coordinates, so its lower corner is converted before it is
    // compared with the line.
    EXPECT_FLOAT_EQ(menu->convertToWorldSpace(retry->getBoundingBox().origin).y, c.menuY)
        << "buttons stand on the line";
    const float buttonsTop = c.menuY + retry->getBoundingBox().size.height;

    const engine::Rect panel = result->getChildByTag(ClearLayer::kTagPanel)->getBoundingBox();
    EXPECT_FLOAT_EQ(panel.getMidX(), 160.0f);
    // A hanging panel has its top 110 points below the view's top, at 370 on a view 480 high. A
    // raised one is placed from below instead, with a gap of exactly 10 points above the buttons,
    // so its top is not checked.
    if (c.raised) {
        EXPECT_FLOAT_EQ(panel.getMinY(), buttonsTop + 10.0f);
    } else {
        EXPECT_FLOAT_EQ(panel.getMaxY(), height - 110.0f);
        EXPECT_GE(panel.getMinY(), buttonsTop);
    }
    const engine::Node* badge = result->getChildByTag(ClearLayer::kTagNewRecord);
    ASSERT_NE(badge, nullptr);
    EXPECT_FLOAT_EQ(badge->getPositionX(), panel.size.width * 0.7f);
    // The badge hangs from the panel's final place, so it moves up with a raised panel; the 0.3 is
    // a share of its content height.
    EXPECT_FLOAT_EQ(badge->getPositionY(), panel.getMaxY() - badge->getContentSize().height * 0.3f);
    EXPECT_FLOAT_EQ(badge->getScale(), 0.9f);
}

// 640 x 960 and 768 x 1024 leave too little room above the buttons; 1080 x 2400 (320 x 711 points)
// leaves enough.
INSTANTIATE_TEST_SUITE_P(Screens, ResultLayoutTest,
                         testing::Values(PanelCase{{640.0f, 960.0f}, 270.0f, 1.0f, true},
                                         PanelCase{{768.0f, 1024.0f}, 135.0f, 0.9f, true},
                                         PanelCase{{1080.0f, 2400.0f}, 270.0f, 1.0f, false}));

}  // namespace
