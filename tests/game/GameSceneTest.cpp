// The play scene's run flow: entering, the score display, the crash and the result two seconds
// later with the table of best distances, the pause button and the overlay's commands.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Game/Object/CarSprite.h"
#include "KilledChild.h"
#include "PlayFixture.h"
#include "Screens/ClearLayer.h"
#include "Screens/PauseLayer.h"
#include "Screens/TitleLayer.h"
#include "Utils/RunArchive.h"
#include "engine/scene/Label.h"
#include "engine/storage/UserDefault.h"

namespace {

using Table = std::array<long long, 3>;

// Frame counts are seconds times 60: 0.3 s gives 18 and 0.8 s gives 48. The tests step a few
// frames further, so that the fade is over when they look.
constexpr int kResultFadeFrames = 18;  // 0.3 s
constexpr int kTitleFadeFrames = 48;   // 0.8 s
// An upper bound of 20 s, so that a bicycle that never falls fails the test instead of hanging it.
constexpr int kCrashFrameLimit = 1200;

Table bestTable(GameMode mode)
{
    return {GameScene::getBestPoint(mode, 1), GameScene::getBestPoint(mode, 2), GameScene::getBestPoint(mode, 3)};
}

/// True when no place of either table has ever been written.
bool noBestDistanceStored()
{
    // Returned by the store only when a key is missing, as no distance is negative. This tells a
    // key never written from one holding 0, which getBestPoint would not.
    constexpr int kAbsent = -12345;
    auto* store = engine::UserDefault::getInstance();
    for (int place = 1; place <= 3; ++place) {
        for (const char* pattern : {"Rolvena_BestScore_Point_%d", "Rolvena_BestScore_Premium_Point_%d"}) {
            char key[64];
            std::snprintf(key, sizeof key, pattern, place);
            if (store->getIntegerForKey(key, kAbsent) != kAbsent) return false;
        }
    }
    return true;
}

/// The result screen once it is the running scene (not while fading in), or nullptr.
ClearLayer* resultOnScreen()
{
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    // front() on an empty list is undefined, so a scene without children is turned away first. The
    // result layer is looked for as the scene's first child, not as the scene itself.
    if (!running || running->getChildren().empty()) return nullptr;
    return dynamic_cast<ClearLayer*>(running->getChildren().front());
}

class GameSceneTest : public PlayFixture {
protected:
    /// Holds the finger down from the start until the bicycle falls; false when it never does.
    bool rideToTheCrash()
    {
        // Expects a scene already entered. The finger goes down once and is never lifted, and the
        // loop stops in the frame of the crash, so the caller's waiting time counts from there.
        startRun();
        touchDown(0, kStartPoint);
        for (int frame = 0; frame < kCrashFrameLimit && !scene_->getIsGameOver(); ++frame) step();
        return scene_->getIsGameOver();
    }
    /// Starts the run and crashes at once, as the world reports it.
    void startAndCrash()
    {
        startRun();
        // Goes through the same report as a fall but needs no ride, for tests that only want the
        // state after a crash.
        gameLayer()->gameEnd();
    }
};

TEST_F(GameSceneTest, EnteringTellsTheHostLoopsTheMusicAndAsksForATapOnTheFirstFrame)
{
    // The scene is made by hand here because the checks need the moment before the first frame.
    GameScene* scene = GameScene::createWithGameMode(GameMode::Normal);
    ASSERT_NE(scene, nullptr);
    runScene(scene);
    // Comparing the whole journal shows that entering makes this one host call and no other.
    EXPECT_EQ(journal_, std::vector<std::string>{"onSceneEnter(0)"});
    ASSERT_EQ(audio().count("playBackgroundMusic", "BGM_InGame.mp3"), 1u);
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    for (const auto& call : audio().getCalls()) {
        if (call.name == "playBackgroundMusic") {
            EXPECT_TRUE(call.loop);
        }
    }
    EXPECT_EQ(scene->getChildByTag(GameScene::kTagTapToStart), nullptr) << "before the first frame";
    step();
    for (int tag : {GameScene::kTagDimmer, GameScene::kTagTapToStart, GameScene::kTagHelp}) {
        EXPECT_NE(scene->getChildByTag(tag), nullptr) << tag;
    }
    EXPECT_FALSE(scene->getPauseMenu()->isEnabled());
    EXPECT_EQ(scene->getScoreLabel()->getString(), "0m");
}

TEST_F(GameSceneTest, TheScoreOnlyRisesAndTheLabelFollowsIt)
{
    enterPlay();
    // addScore has no effect until the run has started, unlike updateScore, which the cases below
    // use before the start.
    scene_->addScore(5);
    EXPECT_EQ(scene_->getScore(), 0) << "added before the run";
    // The rows build on each other: after 57, reports of 10 and -5 change nothing. The last value
    // is above 2147483647, the largest 32-bit int, so score and label must both keep 64 bits.
    const struct {
        long long reported;
        long long score;
        const char* label;
    } cases[] = {{56, 56, "56m"}, {57, 57, "57m"}, {57, 57, "57m"},
                 {10, 57, "57m"}, {-5, 57, "57m"}, {3000000000LL, 3000000000LL, "3000000000m"}};
    for (const auto& c : cases) {
        scene_->updateScore(c.reported);
        EXPECT_EQ(scene_->getScore(), c.score) << "after " << c.reported;
        EXPECT_EQ(scene_->getScoreLabel()->getString(), c.label) << "after " << c.reported;
    }
    startRun();
    // addScore adds to the total instead of replacing it, and the smaller distances of the run
    // just started cannot pull the score down.
    scene_->addScore(3);
    EXPECT_EQ(scene_->getScore(), 3000000003LL);
    EXPECT_EQ(scene_->getScoreLabel()->getString(), "3000000003m");
}

TEST_F(GameSceneTest, ACrashEndsTheRunOnceAndTheResultFollowsTwoSecondsLater)
{
    enterPlay();
    ASSERT_TRUE(rideToTheCrash()) << "no crash in " << kCrashFrameLimit << " frames";
    const engine::RefPtr<GameScene> scene(scene_);  // kept alive through the fade
    const long long score = scene->getScore();
    EXPECT_FALSE(scene->getPauseMenu()->isEnabled());
    EXPECT_EQ(audio().count("stopBackgroundMusic"), 1u);
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    const std::string report = "rankingReportScore(" + std::to_string(score) + ", 1)";

    // The waits add up to two frames short of the delay, then two frames past it, which pins the
    // result to 2 s with a margin of two frames on either side.
    step(kClearDelayFrames / 2);
    // Comes half-way through the wait. It must neither restart the delay nor schedule another
    // clear.
    scene->gameEnd(false);  // a second crash report
    step(kClearDelayFrames / 2 - 2);
    EXPECT_EQ(count(report), 0u) << "reported before the 2 s were over";
    EXPECT_TRUE(input()->isTouchEnabled());
    step(4);
    EXPECT_EQ(count(report), 1u) << "not reported 2 s after the crash";
    EXPECT_EQ(audio().count("stopAllEffects"), 1u);
    EXPECT_FALSE(scene->getInputLayer()->isTouchEnabled());

    // A second clear scheduled by the repeated crash would fall due within this time and show up
    // as a second report.
    step(kClearDelayFrames * 2);
    EXPECT_EQ(count(report), 1u) << "the second crash report scheduled a second clear";
    EXPECT_EQ(audio().count("stopBackgroundMusic"), 1u);
    ClearLayer* result = resultOnScreen();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getScorePoint(), score);
}

// One run against one stored table. Both tables are checked afterwards, so a score written to the
// wrong mode's table is noticed.
struct BestCase {
    const char* name;
    GameMode mode;
    Table stored;  // all 0: nothing stored before the run
    long long score;
    Table normal;  // the tables after the run
    Table premium;
};

// GoogleTest finds this overload by its name and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const BestCase& c, std::ostream* os)
{
    *os << c.name;
}

class BestDistanceTest : public GameSceneTest, public testing::WithParamInterface<BestCase> {};

TEST_P(BestDistanceTest, TheRunTakesItsPlaceAmongTheThreeBest)
{
    const BestCase& c = GetParam();
    // Zeros are not written, because a stored 0 would defeat the later check that the keys are
    // absent.
    if (c.stored != Table{0, 0, 0}) {
        for (int place = 1; place <= 3; ++place) GameScene::setBestPoint(c.mode, place, c.stored[place - 1]);
    }
    enterPlay(c.mode);
    // The score is set directly and the run ended without riding, so the table logic is tested
    // apart from the physics.
    scene_->setScore(c.score);
    scene_->gameEnd(false);
    step(kClearDelayFrames + 1);
    // The score is reported whatever the mode and place, even when it is 0 or the mode has no
    // table.
    EXPECT_EQ(count("rankingReportScore(" + std::to_string(c.score) + ", 1)"), 1u);
    EXPECT_EQ(bestTable(GameMode::Normal), c.normal);
    EXPECT_EQ(bestTable(GameMode::Premium), c.premium);
    // Where nothing should be stored, reading 0 is not enough: the keys themselves must be
    // missing.
    if (c.stored == Table{0, 0, 0} && c.normal == Table{0, 0, 0} && c.premium == Table{0, 0, 0}) {
        EXPECT_TRUE(noBestDistanceStored());
    }
    // The result screen reads the table that was just written.
    step(kResultFadeFrames + 2);
    ClearLayer* result = resultOnScreen();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getScorePoint(), c.score);
}

// A mode with neither the normal nor the premium table behind it.
const GameMode kNoTable = static_cast<GameMode>(2);

// A score takes a place only by beating it: 300 against 500, 300, 100 ranks below the equal 300
// and pushes out 100, while 100 ties with the third and stays out. 400 goes second, moves 300 to
// third and drops 100. The lambda names each test after its case, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Runs, BestDistanceTest,
    testing::Values(
        BestCase{"EqualToSecondOnlyBeatsThird", GameMode::Normal, {500, 300, 100}, 300, {500, 300, 300}, {0, 0, 0}},
        BestCase{"NewSecondMovesTheRestDown", GameMode::Normal, {500, 300, 100}, 400, {500, 400, 300}, {0, 0, 0}},
        BestCase{"NewBest", GameMode::Normal, {500, 300, 100}, 600, {600, 500, 300}, {0, 0, 0}},
        BestCase{"EqualToThirdStaysOut", GameMode::Normal, {500, 300, 100}, 100, {500, 300, 100}, {0, 0, 0}},
        BestCase{"ZeroOnAnEmptyTableStoresNothing", GameMode::Normal, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}},
        BestCase{"FirstRunFillsPlaceOne", GameMode::Normal, {0, 0, 0}, 42, {42, 0, 0}, {0, 0, 0}},
        BestCase{"PremiumHasItsOwnTable", GameMode::Premium, {500, 300, 100}, 400, {0, 0, 0}, {500, 400, 300}},
        BestCase{"AModeWithoutATableStoresNothing", kNoTable, {0, 0, 0}, 400, {0, 0, 0}, {0, 0, 0}}),
    [](const testing::TestParamInfo<BestCase>& info) { return std::string(info.param.name); });

TEST_F(GameSceneTest, AKillWhileARunIsKeptLeavesTheOldListOrTheNewWithItsReplay)
{
    // Keeping a run writes the places, the runs they name and the replay, then commits once: kill
    // the game at each of those events in turn, until the kill comes after the commit.
    RunReplay ridden;
    ridden.seed = 4242;
    ridden.touches = {{10, true}, {70, false}};
    ridden.steps = 300;
    ridden.metres = 95;
    ridden.reason = "tipped over";
    // Stores 90, 80 and 70, so the new run of 95 m takes first place and moves every older entry.
    for (int place = 1; place <= 3; ++place) GameScene::setBestPoint(GameMode::Normal, place, 100 - 10 * place);
    // The child reads the store from disk, so the old list has to be there before the first kill.
    engine::UserDefault::getInstance()->flush();
    constexpr int kEventLimit = 64;
    bool committed = false;
    // Each round kills one event later than the round before. Once killAt is beyond the number of
    // events, the child finishes unharmed, so the loop ends at the latest then.
    for (int killAt = 1; killAt <= kEventLimit && !committed; ++killAt) {
        SCOPED_TRACE("killed at event " + std::to_string(killAt));
        engine::UserDefault::destroyInstance();  // the child opens its own
        runInKilledChild([&] {
            int events = 0;
            // SIGKILL cannot be caught and runs no destructors, so nothing is tidied up or flushed
            // after the event at which it strikes.
            engine::UserDefault::getInstance()->setWriteObserver([&](bool) {
                if (++events == killAt) raise(SIGKILL);
            });
            GameScene::keepRun(GameMode::Normal, ridden.metres, &ridden);
        });
        // getInstance opens the store afresh here and reads what the child left on disk. Any
        // change of the table counts as committed, so a half-written list such as 95, 80, 70 fails
        // the comparison below instead of passing for the old one.
        committed = bestTable(GameMode::Normal) != Table{90, 80, 70};
        if (!committed) {
            // With the old list in place there must be no trace of the new run either, neither in
            // the archive nor as the run behind first place.
            EXPECT_TRUE(RunArchive::getRuns().empty());
            EXPECT_EQ(RunArchive::getBestRun(1), 0);
            continue;
        }
        EXPECT_EQ(bestTable(GameMode::Normal), (Table{95, 90, 80}));
        EXPECT_EQ(RunArchive::loadRun(RunArchive::getBestRun(1)), ridden);
        // Exactly one run is kept, and it is the one that first place names.
        EXPECT_EQ(RunArchive::getRuns(), std::vector<int>{RunArchive::getBestRun(1)});
    }
    // Fails when every round up to the limit was killed before the commit, which would leave the
    // checks of the new list unused.
    EXPECT_TRUE(committed) << "the run was never kept";
}

TEST_F(GameSceneTest, AModeWithoutATableReadsZero)
{
    GameScene::setBestPoint(GameMode::Normal, 1, 500);
    // Writing to a mode without a table must be dropped, not spill into the normal table, whose
    // 500 has to survive.
    GameScene::setBestPoint(kNoTable, 1, 700);
    EXPECT_EQ(GameScene::getBestPoint(kNoTable, 1), 0);
    EXPECT_EQ(GameScene::getBestPoint(GameMode::Normal, 1), 500);
}

TEST_F(GameSceneTest, ThePauseButtonWorksOnlyWhileTheRunIsInProgress)
{
    const struct {
        const char* state;
        std::function<void()> reach;
        bool opens;
    } cases[] = {
        {"tap-to-start", [] {}, false},
        {"running", [this] { startRun(); }, true},
        {"ending", [this] { startAndCrash(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Every case starts from a newly entered scene, so the state reached by one does not carry
        // over.
        enterPlay();
        c.reach();
        tapNode(pauseButton());
        EXPECT_EQ(overlayCount(), c.opens ? 1 : 0);
        EXPECT_EQ(director()->isPaused(), c.opens);
        // The case that opens the overlay leaves the director paused, and the next scene would
        // then stand still.
        director()->resume();
    }
}

TEST_F(GameSceneTest, PausingFreezesTheRunOnceAndBackToTheGameGoesOnWhereItStopped)
{
    enterPlay();
    startRun();
    step(10);
    tapNode(pauseButton());
    ASSERT_EQ(overlayCount(), 1);
    EXPECT_EQ(count("onSceneEnter(4)"), 1u);
    EXPECT_TRUE(director()->isPaused());
    EXPECT_TRUE(audio().isMusicPaused());
    EXPECT_FALSE(scene_->getPauseMenu()->isEnabled());
    EXPECT_FALSE(input()->isTouchEnabled());
    EXPECT_FALSE(scene_->getIsGameOver());

    const engine::Vec2 frozen = world()->getCar()->getPosition();
    step(30);
    EXPECT_EQ(world()->getCar()->getPosition(), frozen) << "the paused run moved";

    // Asking again while paused tells the host a second time but must not stack another overlay,
    // which a single tap on back could not clear.
    scene_->pauseGame(false);
    EXPECT_EQ(overlayCount(), 1) << "a second overlay";
    EXPECT_EQ(count("onSceneEnter(4)"), 2u);

    // More apps leaves the run paused behind the overlay.
    tapNode(overlayButton(PauseLayer::kTagMoreAppsMenu, PauseLayer::kTagMoreAppsButton));
    EXPECT_EQ(count("launchWebView(quelto_appinfo)"), 1u);
    EXPECT_EQ(count("reportFlurryWithEvent(P_QUELTO_APPS)"), 1u);
    EXPECT_EQ(overlayCount(), 1);
    EXPECT_TRUE(director()->isPaused());

    // Forgets the earlier calls, so that the counts below belong to the return to the game alone.
    audio().clearCalls();
    tapNode(overlayButton(PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    EXPECT_EQ(overlayCount(), 0);
    EXPECT_FALSE(director()->isPaused());
    EXPECT_EQ(audio().count("playEffect", "SE_Enter.mp3"), 1u);
    EXPECT_EQ(audio().count("resumeBackgroundMusic"), 1u);
    EXPECT_FALSE(audio().isMusicPaused());
    EXPECT_TRUE(scene_->getPauseMenu()->isEnabled());
    EXPECT_TRUE(input()->isTouchEnabled());
    step(30);
    EXPECT_NE(world()->getCar()->getPosition(), frozen) << "the run did not go on";
}

TEST_F(GameSceneTest, BackToTitleEndsTheRunAndFadesToTheTitle)
{
    enterPlay();
    startRun();
    tapNode(pauseButton());
    ASSERT_EQ(overlayCount(), 1);
    audio().clearCalls();
    // The fade replaces the scene, and the reference keeps it readable after the tap.
    const engine::RefPtr<GameScene> scene(scene_);
    tapNode(overlayButton(PauseLayer::kTagMenu, PauseLayer::kTagBackTitleButton));
    EXPECT_TRUE(scene->getIsGameOver());
    EXPECT_FALSE(director()->isPaused());
    EXPECT_EQ(audio().count("playEffect", "SE_Enter.mp3"), 1u);
    step(kTitleFadeFrames + 2);
    // The title is itself the running scene, so the cast is made on the scene and not on its first
    // child as for the result.
    EXPECT_NE(dynamic_cast<TitleLayer*>(director()->getRunningScene()), nullptr);
    EXPECT_EQ(count("rankingReportScore(0, 1)"), 0u) << "leaving for the title is not a cleared run";
}

}  // namespace
