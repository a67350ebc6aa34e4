// The window's frame loop: a fixed 60 Hz clock, life-cycle changes told once, clean quits.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Touch.h"
#include "engine/platform/backends/sdl/FixedStepClock.h"
#include "engine/platform/backends/sdl/SdlPlatform.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {
constexpr uint64_t kTicksPerSecond = 1'000'000'000;  // SDL's counter on Linux

/// `windowID` 0: the window whose GL context is current on this thread.
void pushWindowEvent(SDL_WindowEventID what, Uint32 windowID = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    // SDL keeps the current GL window per thread, so the lookup only works on the thread that owns
    // the context. Other threads must pass an ID they were given.
    event.window.windowID = windowID ? windowID : SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // SDL copies the event into its queue, so the local may go out of scope, and the call may come
    // from any thread.
    SDL_PushEvent(&event);
}
}  // namespace

TEST(FixedStepClockTest, SixtyUpdatesEverySecondHoweverTheTimeIsSliced)
{
    struct Case {
        const char* name;
        uint64_t sliceTicks;  // loop turns this far apart
    };
    const Case cases[] = {
        {"144 Hz display", kTicksPerSecond / 144},
        {"60 Hz display", kTicksPerSecond / 60},
        {"odd 7 ms turns", 7'000'003},
        {"1 ms turns", 1'000'000},
        {"30 Hz display (two per turn)", kTicksPerSecond / 30},
    };
    for (const Case& c : cases) {
        // Sixty updates a second, at most 4 from one advance(). The slowest case here, 30 Hz,
        // needs 2 per turn, so the limit is never reached and nothing may be dropped.
        FixedStepClock clock(kTicksPerSecond, 60, 4);
        clock.reset(0);
        uint64_t updates = 0;
        const uint64_t tenSeconds = 10 * kTicksPerSecond;
        uint64_t now = 0;
        while (now + c.sliceTicks <= tenSeconds) {
            now += c.sliceTicks;
            updates += static_cast<uint64_t>(clock.advance(now));
        }
        // Whole slices rarely end on ten seconds: 1440 slices of 6,944,444 ticks stop 640 ticks
        // short, and update 600 falls due exactly at the end. This last advance covers the
        // remainder. A step rounded up to 16,666,667 ticks would put update 600 at 10,000,000,200
        // and give 599.
        updates += static_cast<uint64_t>(clock.advance(tenSeconds));
        EXPECT_EQ(updates, 600u) << c.name;
        EXPECT_EQ(clock.getDroppedUpdates(), 0u) << c.name;
    }
}

TEST(FixedStepClockTest, AStallCatchesUpAFewUpdatesAndDropsTheRest)
{
    FixedStepClock clock(kTicksPerSecond, 60, 4);
    clock.reset(1000);
    // The start at 1000 rather than 0 shows that due times are counted from the reset. Half a
    // second holds 30 steps; the limit of 4 leaves 26 to be counted as dropped.
    EXPECT_EQ(clock.advance(1000 + kTicksPerSecond / 2), 4) << "half a second late: 30 due, 4 run";
    EXPECT_EQ(clock.getDroppedUpdates(), 26u);
    // The phase is kept: the next update falls due a whole step after the stall's last one.
    EXPECT_EQ(clock.advance(1000 + kTicksPerSecond / 2 + 1), 0);
    // A step is 16,666,666.67 ticks, so the wait is rounded up to 16,666,667; a sleep of one tick
    // less would wake before the update is due.
    EXPECT_EQ(clock.ticksUntilNext(1000 + kTicksPerSecond / 2), (kTicksPerSecond + 59) / 60);
    clock.reset(5 * kTicksPerSecond);
    // The two checks straddle the first due time after the reset: 16,666,665 ticks is too early,
    // 16,666,667 is just past it.
    EXPECT_EQ(clock.advance(5 * kTicksPerSecond + kTicksPerSecond / 60 - 1), 0) << "a reset forgets the backlog";
    EXPECT_EQ(clock.advance(5 * kTicksPerSecond + kTicksPerSecond / 60 + 1), 1);
}

/// A small application that records what the platform tells it and runs a script per update.
class ScriptedApp : public Application {
public:
    // The hooks may stay empty; each is tested before it is called. Tests set them before run().
    std::function<void(uint64_t update)> onUpdate;
    std::function<void()> onBackground;
    std::function<void()> onForeground;
    // Life-cycle calls in the order they came, so a repeated or missing one shows up in a plain
    // comparison.
    std::vector<std::string> calls;
    uint64_t updates = 0;

    bool applicationDidFinishLaunching() override
    {
        Director* director = Director::getInstance();
        // Design size and the fixture's frame size are both 320 x 480, so one design unit is one
        // pixel. The press test relies on this when it reads x back.
        director->getOpenGLView()->setDesignResolutionSize(320, 480, ResolutionPolicy::FIXED_WIDTH);
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(40, 160, 90, 255)));
        scene->schedule(
            [this](float) {
                // Counted before the script runs, so scripts see the first update as 1.
                ++updates;
                if (onUpdate) onUpdate(updates);
            },
            0.0f, "script");
        director->runWithScene(scene);
        calls.push_back("launch");
        return true;
    }
    void applicationDidEnterBackground() override
    {
        calls.push_back("background");
        if (onBackground) onBackground();
    }
    void applicationWillEnterForeground() override
    {
        calls.push_back("foreground");
        if (onForeground) onForeground();
    }
};

class SdlPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be set before SDL starts its video; the tests then need no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Director::getInstance()->reset();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process ID keep tests running in parallel out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / "rolvena-e2e" /
               (std::string("platform.") + info->name() + "." + std::to_string(getpid()));
        // Also matters within one test: the quit test calls SetUp() once more per case, and a file
        // left by the case before could pass for a new one.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        FileUtils::getInstance()->setWritablePath(dir_.string() + "/");
        options_.frameSize = Size(320, 480);
    }

    // Each call builds a new platform from the options as they stand, and destroys it before
    // returning, so options must be filled in first.
    int run() { return SdlPlatform(options_).run(app_); }

    std::filesystem::path dir_;
    SdlPlatform::Options options_;
    ScriptedApp app_;
};

TEST_F(SdlPlatformTest, RunsTheFramesAskedForAndWritesTheLastOneAsPng)
{
    options_.maxFrames = 12;
    options_.screenshotPath = (dir_ / "last.png").string();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_.updates, 12u);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The 4 asks for RGBA whatever the file holds, so the first three bytes are the red, green and
    // blue of the top-left pixel, to match the layer's colour.
    stbi_uc* png = stbi_load(options_.screenshotPath.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(png[0], 40);
    EXPECT_EQ(png[1], 160);
    EXPECT_EQ(png[2], 90);
    stbi_image_free(png);
}

TEST_F(SdlPlatformTest, BackgroundAndForegroundAreToldOnceEach)
{
    options_.maxFrames = 12;
    app_.onUpdate = [](uint64_t update) {
        if (update == 3) {
            // Two reasons to be in the background arrive in one update, yet only one "background"
            // may be told. The script does not stop the director, so updates 6 and 8 still come.
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        }
        if (update == 6) pushWindowEvent(SDL_WINDOWEVENT_RESTORED);  // still without focus
        if (update == 8) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
}

TEST_F(SdlPlatformTest, AStoppedDirectorStillHearsTheWayBack)
{
    // Like the game: the background stops the frames; only the platform's own polling sees the return.
    options_.maxFrames = 10;
    std::thread returner;
    app_.onUpdate = [](uint64_t update) {
        // Focus is never lost here, so the restore alone is enough to bring the app back.
        if (update == 4) pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    };
    app_.onBackground = [&] {
        Director::getInstance()->stopAnimation();
        // The GL context is current on this thread only.
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        // The ID is captured by value because the thread outlives this callback.
        returner = std::thread([window] {
            // About three 60 Hz steps, long enough for a director that had not stopped to run
            // updates past 4.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pushWindowEvent(SDL_WINDOWEVENT_RESTORED, window);
        });
    };
    uint64_t updatesWhenStopped = 0;
    app_.onForeground = [&] {
        updatesWhenStopped = app_.updates;
        Director::getInstance()->startAnimation();
    };
    EXPECT_EQ(run(), 0);
    // If the background was never told, no thread was started, and joining it would throw.
    if (returner.joinable()) returner.join();
    EXPECT_EQ(app_.calls, (std::vector<std::string>{"launch", "background", "foreground"}));
    EXPECT_EQ(updatesWhenStopped, 4u) << "no update ran while stopped";
    EXPECT_EQ(app_.updates, 10u);
}

TEST_F(SdlPlatformTest, SignalsAndTheWindowQuitCleanlyWithTheSettingsSaved)
{
    struct Case {
        const char* name;
        std::function<void()> quit;
    };
    const Case cases[] = {
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"window closed", [] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"Director::end", [] { Director::getInstance()->end(); }},
    };
    for (const Case& c : cases) {
        // The framework has already called this once; each case needs its own fresh director and
        // empty folder. The app object is reused, so its records are cleared by hand.
        SetUp();
        app_.calls.clear();
        app_.updates = 0;
        // Ten seconds' worth of frames, only a backstop: fewer than 10 updates shows that the quit
        // itself ended the run.
        options_.maxFrames = 600;
        options_.screenshotPath = (dir_ / "quit.png").string();
        app_.onUpdate = [&](uint64_t update) {
            // Set one update before the quit and never flushed here, so the value reaches the file
            // only through the shutdown.
            if (update == 2) UserDefault::getInstance()->setIntegerForKey("quit.test", 41);
            if (update == 3) c.quit();
        };
        EXPECT_EQ(run(), 0) << c.name;
        EXPECT_LT(app_.updates, 10u) << c.name;
        EXPECT_TRUE(std::filesystem::exists(options_.screenshotPath)) << c.name << ": the last frame";
        // The platform closed the store; reopening reads what reached the file.
        EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("quit.test", 0), 41) << c.name;
        // Drops the instance just reopened, so that the next case does not read 41 from memory.
        UserDefault::destroyInstance();
    }
}

TEST_F(SdlPlatformTest, PressesArriveInTheNextUpdateInOrderAndNoneIsLost)
{
    // Presses come from another thread at random moments, as a real device's would.
    constexpr int kPresses = 40;
    // Far more than needed; the listener ends the run at the fortieth press.
    options_.maxFrames = 100000;
    std::vector<uint64_t> pushedAt(kPresses);
    std::vector<uint64_t> deliveredAt;
    std::vector<int> deliveredX;
    std::thread presser;
    app_.onUpdate = [&](uint64_t update) {
        // The listener and the thread are set up once, from inside the running loop.
        if (update != 1) return;
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&](Touch* touch, Event*) {
            deliveredAt.push_back(SDL_GetPerformanceCounter());
            deliveredX.push_back(static_cast<int>(touch->getLocation().x));
            if (deliveredAt.size() == static_cast<std::size_t>(kPresses)) Director::getInstance()->end();
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
        presser = std::thread([&] {
            std::mt19937 random(7);
            // A step is about 16.7 ms, so some presses can share an update while others are more
            // than two apart.
            std::uniform_int_distribution<int> pause(3, 45);  // ms
            for (int i = 0; i < kPresses; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
                SDL_Event event{};
                event.type = SDL_MOUSEBUTTONDOWN;
                event.button.button = SDL_BUTTON_LEFT;
                // x carries the press number, which lets the order be checked on arrival; 0 to 39
                // fits within the 320-pixel width.
                event.button.x = i;
                event.button.y = 100;
                // Stamped before the push: afterwards, the loop could hear the press first and the
                // unsigned difference would wrap.
                pushedAt[i] = SDL_GetPerformanceCounter();
                SDL_PushEvent(&event);
                // The release reuses the same button and position and follows at once, so a press
                // must survive being released before the next update.
                event.type = SDL_MOUSEBUTTONUP;
                SDL_PushEvent(&event);
            }
        });
    };
    EXPECT_EQ(run(), 0);
    // Joined before pushedAt is read, since the other thread writes it.
    if (presser.joinable()) presser.join();
    // Stops the test on a lost press, because the loops below index all 40 entries.
    ASSERT_EQ(deliveredX.size(), static_cast<std::size_t>(kPresses));
    for (int i = 0; i < kPresses; ++i) EXPECT_EQ(deliveredX[i], i) << "press " << i << " out of order";

    // What a player feels, printed for the record: press to the update that hears it.
    const double msPerTick = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    std::vector<double> latencies;
    for (int i = 0; i < kPresses; ++i) latencies.push_back((deliveredAt[i] - pushedAt[i]) * msPerTick);
    std::sort(latencies.begin(), latencies.end());
    double sum = 0.0;
    for (double l : latencies) sum += l;
    // With 40 values the median shown is the upper of the two middle ones, index 20. The maximum
    // is also given in 16.67 ms frames, so 25 ms prints as 1.50.
    std::printf("press-to-update latency over %d presses: mean %.1f ms, median %.1f ms, max %.1f ms (%.2f frames)\n",
                kPresses, sum / kPresses, latencies[kPresses / 2], latencies.back(), latencies.back() / (1000.0 / 60));
}
