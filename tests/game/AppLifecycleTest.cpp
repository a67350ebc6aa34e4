// The application object: launch into a bare headless view, and going to the background and back
// during a run (which stays paused behind the overlay) and on every other screen (which resume).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Game/GhostRider.h"
#include "Game/GhostTrack.h"
#include "Game/NoviceRider.h"
#include "Game/Object/CarSprite.h"
#include "Game/RideViewBuilder.h"
#include "Game/RunReplay.h"
#include "GameApp.h"
#include "PlayFixture.h"
#include "Screens/ClearLayer.h"
#include "Screens/PauseLayer.h"
#include "Screens/TitleLayer.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Ref.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"

namespace {

// One launch: the frame given to the view and the window size the app must derive from it. For
// 720x1280 the width becomes 320 points and the height 1280 * 320 / 720 = 568.9, so 569; for
// 1280x720 the width is 480 and the height exactly 270.
struct LaunchCase {
    engine::Size frame;   // pixels
    engine::Size window;  // points
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(const LaunchCase& c, std::ostream* os)
{
    *os << c.frame.width << "x" << c.frame.height << " pixels";
}

class AppLaunchTest : public ScreenFixture, public testing::WithParamInterface<LaunchCase> {
protected:
    // Done in the constructor because the frame size has to be set before ScreenFixture::SetUp
    // runs.
    AppLaunchTest() { useFrameSize(GetParam().frame.width, GetParam().frame.height); }

    /// Takes back what the fixture set up, so that only the launch can have done it.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        auto* director = engine::Director::getInstance();
        director->setOpenGLView(engine::HeadlessGLView::create("launch", GetParam().frame));
        // Each value here differs from what the launch test expects afterwards (scale 2, interval
        // 1/60, stats off, five search paths), so a launch that skips one of these settings cannot
        // pass on leftovers.
        director->setContentScaleFactor(1.0f);
        director->setAnimationInterval(1.0 / 30.0);
        director->setDisplayStats(true);
        engine::FileUtils::getInstance()->setSearchPaths({"nowhere"});
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        GB2ShapeCache::sharedGB2ShapeCache()->reset();
    }
};

TEST_P(AppLaunchTest, LaunchConfiguresTheViewLoadsEverythingAndShowsTheTitle)
{
    const LaunchCase& c = GetParam();
    // Created before the launch, since the window size is logged while it runs.
    LogCapture log;
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    auto* director = engine::Director::getInstance();

    EXPECT_EQ(director->getWinSize(), c.window);
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 2.0f);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{"particle", "images", "data", "fonts", "sounds"}));

    // The same size is looked for in two spellings: %f gives "windowSize 320.000000 x 569.000000"
    // for the log, %g gives "setWindowSize(320, 569)" for the journal.
    char size[64];
    std::snprintf(size, sizeof size, "windowSize %f x %f", double(c.window.width), double(c.window.height));
    EXPECT_TRUE(log.contains(size)) << size;
    std::snprintf(size, sizeof size, "setWindowSize(%g, %g)", double(c.window.width), double(c.window.height));
    EXPECT_EQ(indexOf(size), 0) << "the host hears the window size first: " << size;

    const std::vector<std::pair<std::string, std::string>> preloads = {{"preloadBackgroundMusic", "BGM_InGame.mp3"},
                                                                       {"preloadBackgroundMusic", "BGM_Result.mp3"},
                                                                       {"preloadBackgroundMusic", "BGM_Title.mp3"},
                                                                       {"preloadEffect", "SE_Enter.mp3"},
                                                                       {"preloadEffect", "SE_Jump.mp3"},
                                                                       {"preloadEffect", "SE_GameOver.mp3"},
                                                                       {"preloadEffect", "SE_Coin.mp3"}};
    // Compared by position, so the order of the preloads matters, not just their presence. Further
    // calls may follow the seven; the assertion on the size keeps the indexing below within range.
    const auto& calls = audio().getCalls();
    ASSERT_GE(calls.size(), preloads.size());
    for (std::size_t i = 0; i < preloads.size(); ++i) {
        EXPECT_EQ(calls[i].name, preloads[i].first) << i;
        EXPECT_EQ(calls[i].file, preloads[i].second) << i;
    }

    // SetUp emptied the sprite frame cache and the shape cache, so whatever is found in them here
    // was loaded by the launch.
    for (const char* atlas : {"main_gameimage_1.plist", "main_gameimage_2.plist", "main_gameimage_load_1.plist",
                              "main_gameimage_load_2.plist", "main_gameimage_load_3.plist", "title_gameimage.plist",
                              "help_gameimage.plist"}) {
        EXPECT_TRUE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(atlas)) << atlas;
    }
    for (const char* shape : {"main_player_1", "main_road_1", "main_road_10", "main_road_11", "main_road_20",
                              "main_road_21", "main_road_30"}) {
        EXPECT_TRUE(GB2ShapeCache::sharedGB2ShapeCache()->hasShape(shape)) << shape;
    }

    EXPECT_NE(dynamic_cast<TitleLayer*>(director->getRunningScene()), nullptr) << "the first scene is not the title";
    // Index 1 directly follows the window size at index 0: the host is told of the title's entry
    // with nothing in between.
    EXPECT_EQ(indexOf("onSceneEnter(1)"), 1);
}

// A page runs each part in a task of its own; what a part makes for a later one must outlive the
// frames' pool draining between them.
TEST_P(AppLaunchTest, LaunchInPartsWithThePoolDrainedBetweenShowsTheTitle)
{
    GameApp app;
    const std::vector<engine::Application::LaunchPart> parts = app.launchParts();
    ASSERT_GT(parts.size(), 1u);
    for (const engine::Application::LaunchPart& part : parts) {
        ASSERT_TRUE(part());
        // Releases whatever only the autorelease pool still held, as the end of a frame would. A
        // part that hands an object on to a later part must therefore hold its own reference.
        engine::AutoreleasePool::getInstance()->drain();
    }
    auto* title = dynamic_cast<TitleLayer*>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(title, nullptr) << "the first scene is not the title";
    EXPECT_TRUE(title->isRunning());
    EXPECT_EQ(title->getReferenceCount(), 1u) << "held by the director alone";
}

// Fixed width: the height follows the frame, rounded up to whole points; a square is landscape.
INSTANTIATE_TEST_SUITE_P(
    Frames, AppLaunchTest,
    testing::Values(LaunchCase{{640.0f, 960.0f}, {320.0f, 480.0f}}, LaunchCase{{720.0f, 1280.0f}, {320.0f, 569.0f}},
                    LaunchCase{{768.0f, 1024.0f}, {320.0f, 427.0f}}, LaunchCase{{1280.0f, 720.0f}, {480.0f, 270.0f}},
                    LaunchCase{{800.0f, 800.0f}, {480.0f, 480.0f}}),
    [](const testing::TestParamInfo<LaunchCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names. The casts to int
        // give "720x1280"; std::to_string on the floats would put decimal points in.
        return std::to_string(int(info.param.frame.width)) + "x" + std::to_string(int(info.param.frame.height));
    });

class AppLifecycleTest : public PlayFixture {
protected:
    /// Launched: the title is on screen, the journal and the audio calls are empty.
    void SetUp() override
    {
        PlayFixture::SetUp();
        ASSERT_TRUE(app_.applicationDidFinishLaunching());
        // The first frame runs before the journal and the audio calls are cleared, so that what
        // the launch and that frame recorded does not count in the tests.
        step();
        journal_.clear();
        audio().clearCalls();
    }

    // Clears the audio calls first, so the counts a test reads afterwards belong to this one
    // transition. toForeground does the same.
    void toBackground()
    {
        audio().clearCalls();
        app_.applicationDidEnterBackground();
    }
    void toForeground()
    {
        audio().clearCalls();
        app_.applicationWillEnterForeground();
    }
    /// Frames while the frame loop is stopped do nothing at all.
    void expectStopped()
    {
        EXPECT_TRUE(director()->isPaused());
        EXPECT_FALSE(director()->isAnimating());
        const uint64_t frames = director()->getTotalFrames();
        step(5);
        EXPECT_EQ(director()->getTotalFrames(), frames) << "frames ran in the background";
    }
    engine::Vec2 carPosition() const { return world()->getCar()->getPosition(); }

    // Lives as long as the fixture, so the same application object that launched also gets the
    // background and foreground calls.
    GameApp app_;
};

TEST_F(AppLifecycleTest, InTheBackgroundARunGoesBehindTheOverlayAndStaysThereWhenItComesBack)
{
    enterPlay();
    startRun();
    step(10);
    toBackground();
    EXPECT_EQ(overlayCount(), 1);
    EXPECT_EQ(count("onSceneEnter(4)"), 1u);
    EXPECT_EQ(audio().count("pauseBackgroundMusic"), 2u) << "the overlay and the background each pause the music";
    EXPECT_EQ(audio().count("pauseAllEffects"), 1u);
    EXPECT_TRUE(audio().isMusicPaused());
    expectStopped();

    toForeground();
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_TRUE(director()->isPaused()) << "the run went on behind the overlay";
    EXPECT_TRUE(audio().isMusicPaused());
    EXPECT_EQ(audio().count("resumeBackgroundMusic"), 0u);
    EXPECT_EQ(audio().count("resumeAllEffects"), 0u);
    // The car's position is the proof that the run is frozen: the frame counter below rises by 30
    // while the position stays exactly the same, and it may change only once the overlay's button
    // has been tapped.
    const engine::Vec2 frozen = carPosition();
    const uint64_t frames = director()->getTotalFrames();
    step(30);
    EXPECT_EQ(director()->getTotalFrames(), frames + 30) << "the screen is drawn again";
    EXPECT_EQ(carPosition(), frozen);

    // Away and back again with the overlay open: still one overlay.
    toBackground();
    toForeground();
    EXPECT_EQ(overlayCount(), 1);
    EXPECT_TRUE(director()->isPaused());

    tapNode(overlayButton(PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    EXPECT_FALSE(director()->isPaused());
    EXPECT_FALSE(audio().isMusicPaused());
    EXPECT_EQ(audio().getCurrentMusic(), "BGM_InGame.mp3");
    step(30);
    EXPECT_NE(carPosition(), frozen) << "the run did not go on after the overlay";
}

class AppGhostTest : public AppLifecycleTest {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, because that is where the application launches.
        GhostRider::setEnabledForLaunch(true);
        AppLifecycleTest::SetUp();
    }
    void TearDown() override
    {
        // The switch and the track are static and would otherwise carry over into the next test,
        // so both are put back before the base fixture is torn down.
        GhostRider::setEnabledForLaunch(false);
        GhostTrack::clear();
        AppLifecycleTest::TearDown();
    }
};

TEST_F(AppGhostTest, TheResultScreenRidesANewBestAheadSoThatTheNextRideOnlyLooksTheGhostUp)
{
    EXPECT_EQ(GhostTrack::current(), nullptr) << "no best run yet";
    enterPlay();
    startRun();
    NoviceRider pilot(kRoadSeed);
    bool down = false;
    // The pilot steers by a view of the world built anew each frame. The limit of 20000 frames,
    // about 333 seconds at 60 a second, ends the test with a failure if the pilot never crashes.
    for (int frame = 0; frame < 20000 && !scene_->getIsGameOver(); ++frame) {
        // Touches are sent only when the pilot changes its mind: holding for 20 frames is one
        // touchDown and, later, one touchUp.
        if (const bool want = pilot.decide(buildRideView(*world(), frame)); want != down) {
            down = want;
            down ? touchDown(0, kStartPoint) : touchUp(0, kStartPoint);
        }
        step();
    }
    ASSERT_TRUE(scene_->getIsGameOver());
    // The crash may come while the finger is down; it is lifted so that no touch is left over for
    // the screens that follow.
    if (down) touchUp(0, kStartPoint);
    // A copy, taken while the play scene still exists: the steps below replace that scene with the
    // result screen, and the comparisons after it still need the run.
    const RunReplay run = world()->getReplay();
    ASSERT_GT(run.metres, 0) << "a distance that takes the first place";

    step(kClearDelayFrames + 30);
    scene_ = nullptr;
    ASSERT_NE(dynamic_cast<ClearLayer*>(director()->getRunningScene()->getChildren().front()), nullptr);
    GhostTrack* track = GhostTrack::current();
    ASSERT_NE(track, nullptr) << "the run just kept is the best, and the ghost's";
    EXPECT_EQ(track->getReplay(), run);
    // These frames pass on the result screen, and they are what moves the ghost's track along to
    // its crash. The loop stops as soon as the track is ridden out, with 600 frames as the limit.
    for (int frame = 0; frame < 600 && !track->isRiddenOut(); ++frame) step();
    EXPECT_TRUE(track->isRiddenOut());
    EXPECT_EQ(track->getCrashStep(), run.steps);

    enterPlay();
    ASSERT_NE(gameLayer()->getGhost(), nullptr);
    // Compares addresses: the new ride has to show the very track that was ridden ahead, not
    // another one made from the same replay.
    EXPECT_EQ(&gameLayer()->getGhost()->getTrack(), track);
    startRun();
    // Goes 30 frames past the step of the recorded crash, so that the ghost's whole ride and its
    // disappearance are over when they are checked.
    step(run.steps + 30u);
    EXPECT_EQ(track->getSteps(), run.steps) << "the ride stepped no ghost world";
    EXPECT_FALSE(gameLayer()->getGhost()->isVisible()) << "it left in its crash";
}

// The order is tied to the names in screenName, which uses the value as an index; a new screen
// needs its name at the same place there.
enum class Screen { Title, TapToStart, Ending, LeavingForTitle, Result };

std::string screenName(Screen screen)
{
    const char* names[] = {"Title", "TapToStart", "Ending", "LeavingForTitle", "Result"};
    return names[int(screen)];
}

void PrintTo(Screen screen, std::ostream* os)
{
    *os << screenName(screen);
}

class AppOtherScreenTest : public AppLifecycleTest, public testing::WithParamInterface<Screen> {
protected:
    // Brings the app from the title to the given screen. Title needs nothing, as SetUp ends there.
    // Ending and LeavingForTitle return without a step after the call that starts the change, so
    // the background arrives while that change is still pending.
    void reach(Screen screen)
    {
        switch (screen) {
        case Screen::Title: break;
        case Screen::TapToStart: enterPlay(); break;
        case Screen::Ending:
            enterPlay();
            startRun();
            gameLayer()->gameEnd();  // what the world calls at the crash
            break;
        case Screen::LeavingForTitle:
            enterPlay();
            startRun();
            scene_->titleTouched();  // the overlay's back-to-title, before the fade has begun
            break;
        case Screen::Result:
            enterPlay();
            // Ends the game without riding at all; the delay and 30 more frames then bring up the
            // result screen.
            scene_->gameEnd(false);
            step(kClearDelayFrames + 30);
            scene_ = nullptr;
            ASSERT_FALSE(director()->getRunningScene()->getChildren().empty());
            ASSERT_NE(dynamic_cast<ClearLayer*>(director()->getRunningScene()->getChildren().front()), nullptr);
            break;
        }
    }
};

TEST_P(AppOtherScreenTest, AnyOtherScreenStopsInTheBackgroundAndResumesAtOnce)
{
    reach(GetParam());
    // Getting to the screen fills the journal as well; only entries made from here on are counted.
    journal_.clear();
    toBackground();
    // The overlay belongs to the play scene, so it is looked for only while there is one. The
    // journal check after it covers all screens: onSceneEnter(4) is the entry that appears when
    // the overlay opens.
    if (scene_) {
        EXPECT_EQ(overlayCount(), 0);
    }
    EXPECT_EQ(count("onSceneEnter(4)"), 0u);
    // One pause, where a run in progress gets two, because here no overlay adds its own.
    EXPECT_EQ(audio().count("pauseBackgroundMusic"), 1u);
    EXPECT_EQ(audio().count("pauseAllEffects"), 1u);
    expectStopped();

    toForeground();
    EXPECT_FALSE(director()->isPaused());
    EXPECT_TRUE(director()->isAnimating());
    EXPECT_EQ(audio().count("resumeAllEffects"), 1u);
    EXPECT_EQ(audio().count("resumeBackgroundMusic"), 1u);
    EXPECT_FALSE(audio().isMusicPaused());

    // The screen goes on where it was.
    switch (GetParam()) {
    case Screen::TapToStart:
        startRun();
        EXPECT_TRUE(scene_->getIsGameStart());
        break;
    case Screen::Ending:
        step(kClearDelayFrames + 30);
        ASSERT_FALSE(director()->getRunningScene()->getChildren().empty());
        EXPECT_NE(dynamic_cast<ClearLayer*>(director()->getRunningScene()->getChildren().front()), nullptr);
        break;
    case Screen::LeavingForTitle:
        step(60);
        EXPECT_NE(dynamic_cast<TitleLayer*>(director()->getRunningScene()), nullptr);
        break;
    case Screen::Title:
    case Screen::Result: break;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AppOtherScreenTest,
                         testing::Values(Screen::Title, Screen::TapToStart, Screen::Ending, Screen::LeavingForTitle,
                                         Screen::Result),
                         [](const testing::TestParamInfo<Screen>& info) { return screenName(info.param); });

}  // namespace
