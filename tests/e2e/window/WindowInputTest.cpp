// Clicks sent to the window with xdotool: where they land in design points (also in a resized,
// letterboxed window), and how many frames pass before the game sees them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GameWindow.h"

namespace window_test {
namespace {

// "D/GLView: touch began 0 at 160.0,240.0 frame 123"
const std::string kTouchLine = R"(D/GLView: touch (began|ended) 0 at (-?[\d.]+),(-?[\d.]+) frame (\d+))";
constexpr double kPrintedSlack = 0.06;  // the line prints one decimal

class WindowInputTest : public WindowTest {
protected:
    void launch()
    {
        game_ =
            std::make_unique<GameProcess>(std::vector<std::string>{"--window", "640x960", "--data-dir", path("data")});
        ASSERT_TRUE(game_->waitFor(scene("TitleLayer"))) << game_->stderrText();
        ASSERT_TRUE(window_.find(game_->pid()));
        Picture first;
        ASSERT_TRUE(window_.grabDrawn(dir_ / "first.png", first)) << "nothing drawn in the window";
    }

    std::unique_ptr<GameProcess> game_;
    GameWindow window_;
};

TEST_F(WindowInputTest, AClickReachesTheGameAtTheDesignPointItHitsInAPlainAndALetterboxedWindow)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::pair<int, int>> clicks;  // window pixels off the title's buttons
    };
    const Case cases[] = {
        {"640x960, two pixels a point", 640, 960, {{0, 0}, {639, 959}, {320, 480}, {101, 37}, {600, 300}}},
        {"960x720, letterboxed 1.5 pixels a point", 960, 720, {{480, 360}, {240, 0}, {719, 719}, {300, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width != 640 || c.height != 960) {
            ASSERT_TRUE(window_.resize(c.width, c.height));
        }
        const DesignMapping mapping(c.width, c.height);
        for (const auto& [px, py] : c.clicks) {
            SCOPED_TRACE("click at pixel " + std::to_string(px) + "," + std::to_string(py));
            double x = 0.0;
            double y = 0.0;
            mapping.toDesign(px, py, x, y);
            const std::size_t mark = game_->lineCount();
            ASSERT_TRUE(window_.clickAt(px, py));
            const auto began = game_->waitFor(kTouchLine, mark, 5s);
            ASSERT_TRUE(began) << game_->stderrText();
            EXPECT_EQ(began.groups[1], "began");
            EXPECT_NEAR(std::stod(began.groups[2]), x, kPrintedSlack);
            EXPECT_NEAR(std::stod(began.groups[3]), y, kPrintedSlack);
            const auto ended = game_->waitFor(kTouchLine, began.index + 1, 5s);
            ASSERT_TRUE(ended);
            EXPECT_EQ(ended.groups[1], "ended");
            EXPECT_EQ(ended.groups[2], began.groups[2]);
            EXPECT_EQ(ended.groups[3], began.groups[3]);
        }
    }

    // The picture is drawn where the clicks are mapped: bars at the sides, the start button where a
    // click on it starts a run.
    ASSERT_GE(game_->waitFramesShown(game_->lineCount(), 2), 0);
    Picture boxed;
    ASSERT_TRUE(window_.grab(dir_ / "letterboxed.png", boxed));
    ASSERT_EQ(boxed.width, 960);
    const DesignMapping mapping(960, 720);
    const int bar = static_cast<int>(mapping.left());
    EXPECT_EQ(bar, 240);
    EXPECT_GT(boxed.share(0, 0, bar - 2, 720, isBackdrop), 0.99) << "left bar";
    EXPECT_GT(boxed.share(960 - bar + 2, 0, 960, 720, isBackdrop), 0.99) << "right bar";
    expectProbes(boxed, mapping, kTitleProbes, "letterboxed title");
    int px = 0;
    int py = 0;
    mapping.toPixel(85, 144, px, py);
    const std::size_t mark = game_->lineCount();
    ASSERT_TRUE(window_.clickAt(px, py));
    EXPECT_TRUE(game_->waitFor(scene("GameScene"), mark, 5s)) << "the start button was not hit";
    EXPECT_EQ(game_->terminate(), 0);
}

// Input waits in the window until the next frame takes it: a touch is seen by the first frame that
// starts after it arrives. Each press or release is sent as soon as the game has logged the one
// before, in the frame of that line, so the gap between the two logged frames is one whenever the
// test's own reaction fits in the rest of that frame; a touch held back a frame never gives one.
// How often the reaction fits is the machine's speed, not the game's: the test samples until it
// sees a gap of one.
TEST_F(WindowInputTest, APressOrReleaseIsSeenByTheNextFrame)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(window_.moveTo(500, 40));  // open sky on the title
    XdoSession xdo;
    ASSERT_TRUE(xdo.isOpen());
    ASSERT_GE(game_->waitFramesShown(game_->lineCount(), 2), 0) << "the pointer's move is taken by then";

    std::size_t mark = game_->lineCount();
    ASSERT_TRUE(xdo.send("mousedown 1"));
    auto seen = game_->waitFor(kTouchLine, mark, 5s);
    ASSERT_TRUE(seen) << game_->stderrText();
    uint64_t lastFrame = std::stoull(seen.groups[4]);
    std::vector<uint64_t> gaps;
    constexpr int kMaxSamples = 200;
    bool held = true;
    while (gaps.size() < kMaxSamples && std::find(gaps.begin(), gaps.end(), 1u) == gaps.end()) {
        ASSERT_TRUE(xdo.send(held ? "mouseup 1" : "mousedown 1"));
        seen = game_->waitFor(kTouchLine, seen.index + 1, 5s);
        ASSERT_TRUE(seen);
        ASSERT_EQ(seen.groups[1], held ? "ended" : "began");
        held = !held;
        const uint64_t frame = std::stoull(seen.groups[4]);
        ASSERT_GT(frame, lastFrame) << "a touch seen in the frame that logged the one before it";
        gaps.push_back(frame - lastFrame);
        lastFrame = frame;
    }
    if (held) {
        ASSERT_TRUE(xdo.send("mouseup 1"));
    }

    std::string figures;
    for (uint64_t f : gaps) figures += (figures.empty() ? "" : " ") + std::to_string(f);
    std::printf("press-to-update gaps, frames: %s\n", figures.c_str());
    RecordProperty("latency_frames", figures);
    EXPECT_EQ(*std::min_element(gaps.begin(), gaps.end()), 1u) << figures << ": never seen by the very next frame";
    EXPECT_EQ(game_->terminate(), 0);
}

}  // namespace
}  // namespace window_test
