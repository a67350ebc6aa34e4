/*
 * Checks the director's frame loop from outside: sizes, stopping and starting, screen capture,
 * reset, posted work and the headless platform that drives it. Tests queue input or work, run
 * frames with step() and compare what happened with the frame count. The headless tests hand the
 * loop to HeadlessPlatform::run instead, with an application that launches or refuses. Queued
 * touches and posts take effect inside a frame, so nothing is expected of them before the next
 * step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/Application.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

class DirectorTest : public EngineFixture {
protected:
    Director* director() { return Director::getInstance(); }
};

TEST_F(DirectorTest, WindowSizeIsTheDesignSizeAfterThePolicy)
{
    // A frame of 640 x 960 pixels shows a design of 320 x 480 at a scale of 2, with nothing cut
    // off, so the visible area equals the window and starts at the origin.
    EXPECT_EQ(director()->getWinSize(), Size(320, 480));
    EXPECT_EQ(director()->getVisibleSize(), Size(320, 480));
    EXPECT_EQ(director()->getVisibleOrigin(), Vec2::ZERO);
    EXPECT_EQ(director()->getWinSizeInPixels(), Size(640, 960));
}

class DirectorLandscapeTest : public DirectorTest {
protected:
    // The frame size is chosen in the constructor because the test framework runs it before SetUp,
    // where the fixture does its setup.
    DirectorLandscapeTest() { useFrameSize(1280, 720); }
};

TEST_F(DirectorLandscapeTest, LandscapeFrameGetsTheLandscapeDesign)
{
    // The width is 480 and the height follows the frame's shape: 480 * 720 / 1280 = 270.
    EXPECT_EQ(director()->getWinSize(), Size(480, 270));
}

TEST_F(DirectorTest, StoppedAnimationRunsNothingNotEvenInput)
{
    runScene(Scene::create());
    int touches = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) { return ++touches > 0; };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    step(3);
    director()->stopAnimation();
    // The touch arrives while the loop is stopped. It is kept, not dropped: five steps deliver
    // nothing and add no frames, and the first step after the restart delivers it in frame 4.
    touchDown(0, Vec2(5, 5));
    step(5);
    EXPECT_EQ(director()->getTotalFrames(), 3u);
    EXPECT_EQ(touches, 0);
    director()->startAnimation();
    step();
    EXPECT_EQ(director()->getTotalFrames(), 4u);
    EXPECT_EQ(touches, 1);
}

TEST_F(DirectorTest, CaptureCompletesAfterTheFrameIsDrawnAndFailsHeadless)
{
    runScene(Scene::create());
    std::vector<std::pair<bool, std::string>> results;
    director()->captureScreen([&](bool ok, const std::string& path) { results.emplace_back(ok, path); }, "shot.png");
    // The callback must not run inside captureScreen itself; it waits for the next frame.
    EXPECT_TRUE(results.empty());
    const uint64_t drawnBefore = renderBackend().getFramesExecuted();
    step();
    ASSERT_EQ(results.size(), 1u);
    // The headless backend has no picture to save, so the result is false, yet the path is still
    // the full one under the writable folder.
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second, writablePath() + "shot.png");
    EXPECT_EQ(renderBackend().getFramesExecuted(), drawnBefore + 1);
    // A second frame must not report the same capture again.
    step();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(DirectorTest, ResetForgetsScenesTargetsActionsListenersAndPosts)
{
    // The RefPtr keeps the scene alive past the reset, so that its state can still be read
    // afterwards.
    RefPtr<Scene> scene = Scene::create();
    runScene(scene.get());
    scene->scheduleUpdate();
    scene->schedule([](float) {}, 0.0f, "timer");
    scene->runAction(MoveBy::create(5.0f, Vec2(1, 1)));
    director()->getEventDispatcher()->addCustomEventListener("e", [](EventCustom*) {});
    director()->pause();
    step(2);
    int posted = 0;
    // Posted after the two steps on purpose: a step would run the work, and the reset would find
    // an empty queue.
    MainThreadQueue::getInstance()->post([&] { ++posted; });

    director()->reset();
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    EXPECT_FALSE(scene->isRunning());
    EXPECT_FALSE(director()->getScheduler()->isUpdateScheduled(scene.get()));
    EXPECT_FALSE(scene->isScheduled("timer"));
    EXPECT_EQ(scene->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(director()->getEventDispatcher()->getListenerCount(), 0u);
    EXPECT_EQ(MainThreadQueue::getInstance()->size(), 0u);
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 0u);
    EXPECT_FALSE(director()->isPaused());
    EXPECT_EQ(director()->getTotalFrames(), 0u);
    EXPECT_EQ(director()->getWinSize(), Size(320, 480));  // the view stays
    // A frame after the reset shows that the post was dropped and not merely delayed.
    step();
    EXPECT_EQ(posted, 0);
}

TEST_F(DirectorTest, PostedWorkRunsAtTheStartOfTheNextFrameBeforeInput)
{
    std::vector<std::string> order;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        order.push_back("touch");
        return false;
    };
    director()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    // The touch is queued before the post, so the expected order can come only from the order of
    // work within the frame.
    touchDown(0, Vec2(1, 1));
    MainThreadQueue::getInstance()->post([&] { order.push_back("posted"); });
    EXPECT_TRUE(order.empty());
    step();
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "touch"}));
}

/// Records the launch and asks to quit after a given frame.
class ProbeApp : public Application {
public:
    explicit ProbeApp(bool launches) : launches_(launches) {}
    bool applicationDidFinishLaunching() override
    {
        launched = true;
        // The scene is started even when the launch is going to report failure, so a refused
        // launch has a scene and still must run no frame.
        Director::getInstance()->runWithScene(Scene::create());
        return launches_;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool launched = false;

private:
    bool launches_;
};

TEST_F(DirectorTest, HeadlessPlatformRunsFramesUntilTheLimitOrTheEnd)
{
    struct Case {
        const char* name;
        uint64_t maxFrames;
        uint64_t endAfter;  // frame whose afterFrame calls Director::end; 0: never
        uint64_t expectedFrames;
    };
    // Frames count from 0, and the frame that calls end() is still completed: ending after frame 7
    // gives frames 0 to 7, which are 8. The second case has a limit of 0 and still runs on until
    // the end is asked for.
    const Case cases[] = {
        {"frame limit", 12, 0, 12},
        {"ended by the game", 0, 7, 8},
        {"end before the limit", 100, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the frame count back to 0, as the expected totals are those of one case.
        director()->reset();
        std::vector<uint64_t> before, after;
        HeadlessPlatform::Options options;
        options.maxFrames = c.maxFrames;
        options.beforeFrame = [&](uint64_t frame) { before.push_back(frame); };
        options.afterFrame = [&](uint64_t frame) {
            after.push_back(frame);
            if (c.endAfter != 0 && frame == c.endAfter) director()->end();
        };
        ProbeApp app(true);
        EXPECT_EQ(HeadlessPlatform(options).run(app), 0);
        EXPECT_TRUE(app.launched);
        EXPECT_EQ(director()->getTotalFrames(), c.expectedFrames);
        ASSERT_EQ(before.size(), c.expectedFrames);
        EXPECT_EQ(before.back(), c.expectedFrames - 1);
        // Equal lists mean that both hooks ran for the same frames in the same order, the ending
        // frame included.
        EXPECT_EQ(after, before);
        // Takes back the request to end, so that it does not carry over into the next case.
        director()->clearEnding();
    }
}

TEST_F(DirectorTest, HeadlessPlatformRunsNoFrameWhenTheLaunchFails)
{
    HeadlessPlatform::Options options;
    options.maxFrames = 5;
    ProbeApp app(false);
    // A refused launch gives a nonzero exit code, although a limit of 5 frames was allowed.
    EXPECT_NE(HeadlessPlatform(options).run(app), 0);
    EXPECT_EQ(director()->getTotalFrames(), 0u);
}

}  // namespace
