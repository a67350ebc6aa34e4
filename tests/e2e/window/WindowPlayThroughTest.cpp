// A player's session in a real window, clicked through with xdotool: title, tap to start, a ride
// held until the bicycle falls, the result, retry, pause, back to the title; then a second launch.
// Each screen is known by the engine's scene line and checked on a grab of the window.
#include <string>
#include <vector>

#include "GameWindow.h"
#include "engine/storage/UserDefault.h"

namespace window_test {
namespace {

const DesignMapping kMapping(640, 960);

// Design points of what the test clicks.
constexpr double kStartX = 85, kStartY = 144;             // title: start
constexpr double kTapX = 160, kTapY = 80;                 // anywhere on the play screen
constexpr double kRetryX = 160, kRetryY = 300;            // result: retry
constexpr double kPauseX = 30, kPauseY = 457;             // play: pause button
constexpr double kPauseTitleX = 232, kPauseTitleY = 146;  // pause overlay: back to title

// Updates at 60 a second.
constexpr unsigned long long kSettleFrames = 3;   // shown after a screen's line, before it is grabbed
constexpr unsigned long long kRestFrames = 120;   // the bicycle stops rocking from its drop
constexpr unsigned long long kHoldFrames = 90;    // held long enough to go over backwards
constexpr unsigned long long kRidingFrames = 12;  // the pause button takes clicks once the ride is on

// Button bodies, just above their bottom outlines, clear of their labels.
const std::vector<Probe> kTapToStartProbes = {{"how-to-play card", 160, 240, 3, 3, isCream, 0.9}};
const std::vector<Probe> kResultProbes = {{"title button", 52, 279.5, 25, 1.5, isBlue, 0.75},
                                          {"retry button", 160, 279.5, 25, 1.5, isGreen, 0.75}};
const std::vector<Probe> kPauseProbes = {{"resume button", 88, 129, 30, 3, isGreen, 0.9},
                                         {"back-to-title button", 232, 129, 30, 3, isBlue, 0.9}};

// The top of the sky between the pause button and the score: dimmed under the overlays.
double skyBrightness(const Picture& picture)
{
    const DesignMapping::Box b = kMapping.box(160, 437, 30, 22);
    return picture.brightness(b.x0, b.y0, b.x1, b.y1);
}

// The title's best distance: black text at the top right.
double bestLabelInk(const Picture& picture)
{
    const DesignMapping::Box b = kMapping.box(259, 411, 59, 14);
    return picture.share(b.x0, b.y0, b.x1, b.y1, isDark);
}

class WindowPlayThroughTest : public WindowTest {
protected:
    void clickDesign(double x, double y)
    {
        int px = 0;
        int py = 0;
        kMapping.toPixel(x, y, px, py);
        ASSERT_TRUE(window_.clickAt(px, py));
    }

    /// Waits for `pattern` after `mark`, lets a few frames be shown, and grabs the window.
    void screen(GameProcess& game, const std::string& pattern, std::size_t mark, const std::string& name,
                Picture& picture, Millis timeout = 10s)
    {
        const auto found = game.waitFor(pattern, mark, timeout);
        ASSERT_TRUE(found) << name << " never came:\n" << game.stderrText();
        ASSERT_GE(game.waitFramesShown(found.index + 1, kSettleFrames), 0) << name << ": no frames shown";
        ASSERT_TRUE(window_.grab(dir_ / (name + ".png"), picture)) << name;
    }

    /// Waits for the touch line `pattern` after `mark`, then until `frames` more updates have run.
    void framesAfterTouch(GameProcess& game, const std::string& pattern, std::size_t mark, unsigned long long frames)
    {
        const auto touch = game.waitFor(pattern + R"( .* frame (\d+))", mark, 5s);
        ASSERT_TRUE(touch) << pattern << " never came:\n" << game.stderrText();
        const unsigned long long frame = std::stoull(touch.groups.back());
        ASSERT_GE(game.waitForFrame(frame + frames, touch.index + 1, 30s), 0) << "frames stopped after " << pattern;
    }

    GameWindow window_;
};

TEST_F(WindowPlayThroughTest, ARideFromTheTitleToTheResultAndBackStoresTheBestAndTheTitleShowsIt)
{
    const std::string data = path("data");
    Picture picture;
    long long metres = 0;
    {
        GameProcess game({"--window", "640x960", "--data-dir", data, "--record", path("touches.txt")});
        game.keepLog(dir_ / "first-launch.log");
        ASSERT_TRUE(game.waitFor(scene("TitleLayer"))) << game.stderrText();
        ASSERT_TRUE(window_.find(game.pid()));
        ASSERT_TRUE(window_.grabDrawn(dir_ / "1-title.png", picture));
        ASSERT_NO_FATAL_FAILURE(screen(game, scene("TitleLayer"), 0, "1-title", picture));
        expectProbes(picture, kMapping, kTitleProbes, "title");
        EXPECT_LT(bestLabelInk(picture), 0.002) << "a fresh install shows no best";

        std::size_t mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kStartX, kStartY));
        ASSERT_NO_FATAL_FAILURE(screen(game, scene("GameScene"), mark, "2-tap-to-start", picture));
        expectProbes(picture, kMapping, kTapToStartProbes, "tap to start");
        const double dimmedSky = skyBrightness(picture);

        mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kTapX, kTapY));
        ASSERT_NO_FATAL_FAILURE(screen(game, "touch ended 0", mark, "3-riding", picture));
        const double clearSky = skyBrightness(picture);
        EXPECT_LT(dimmedSky, clearSky * 0.7) << "the tap-to-start screen is dimmed";
        const DesignMapping::Box centre = kMapping.box(160, 240, 3, 3);
        EXPECT_LT(picture.share(centre.x0, centre.y0, centre.x1, centre.y1, isCream), 0.5) << "how-to-play still up";

        // Held from a standstill the bicycle rears up and goes over backwards within a second or so.
        // It must be at rest first: pressed while it still rocks from the drop, it tips over where it
        // stands (0 m) or a metre on, depending on the frame.
        ASSERT_NO_FATAL_FAILURE(framesAfterTouch(game, "touch ended 0", mark, kRestFrames));
        mark = game.lineCount();
        ASSERT_TRUE(window_.press());
        ASSERT_NO_FATAL_FAILURE(framesAfterTouch(game, "touch began 0", mark, kHoldFrames));
        ASSERT_TRUE(window_.release());
        ASSERT_NO_FATAL_FAILURE(screen(game, scene("engine::Scene holding ClearLayer"), mark, "4-result", picture));
        expectProbes(picture, kMapping, kResultProbes, "result");
        const auto run = game.waitFor(R"(^run 1: (\d+) m in \d+ frames)", 0, 5s);
        ASSERT_TRUE(run) << "no report of the run";
        metres = std::stoll(run.groups[1]);

        mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kRetryX, kRetryY));
        ASSERT_NO_FATAL_FAILURE(screen(game, scene("GameScene"), mark, "5-tap-to-start-again", picture));
        expectProbes(picture, kMapping, kTapToStartProbes, "tap to start after retry");

        mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kTapX, kTapY));
        ASSERT_NO_FATAL_FAILURE(framesAfterTouch(game, "touch ended 0", mark, kRidingFrames));
        mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kPauseX, kPauseY));
        ASSERT_NO_FATAL_FAILURE(screen(game, R"(onSceneEnter\(4\))", mark, "6-paused", picture));
        expectProbes(picture, kMapping, kPauseProbes, "pause");
        EXPECT_LT(skyBrightness(picture), clearSky * 0.7) << "the pause overlay is dimmed";

        mark = game.lineCount();
        ASSERT_NO_FATAL_FAILURE(clickDesign(kPauseTitleX, kPauseTitleY));
        ASSERT_NO_FATAL_FAILURE(screen(game, scene("TitleLayer"), mark, "7-title-again", picture));
        expectProbes(picture, kMapping, kTitleProbes, "title after the run");
        EXPECT_GT(bestLabelInk(picture), 0.01) << "the best distance is not shown";
        EXPECT_EQ(game.terminate(), 0) << game.stderrText();
    }
    ASSERT_GE(metres, 1) << "a ride of 0 m leaves no best to show";

    engine::UserDefault::setFilePath(data + "/settings.sqlite");
    EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("Rolvena_BestScore_Point_1"), metres);
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setFilePath("");

    GameProcess second({"--window", "640x960", "--data-dir", data});
    second.keepLog(dir_ / "second-launch.log");
    ASSERT_TRUE(second.waitFor(scene("TitleLayer"))) << second.stderrText();
    ASSERT_TRUE(window_.find(second.pid()));
    ASSERT_TRUE(window_.grabDrawn(dir_ / "8-second-launch.png", picture));
    ASSERT_NO_FATAL_FAILURE(screen(second, scene("TitleLayer"), 0, "8-second-launch", picture));
    expectProbes(picture, kMapping, kTitleProbes, "title on the second launch");
    EXPECT_GT(bestLabelInk(picture), 0.01) << "the stored best is not shown after a restart";
    EXPECT_EQ(second.terminate(), 0);
}

}  // namespace
}  // namespace window_test
