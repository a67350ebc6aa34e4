// A landscape window shows the portrait game whole and ignores clicks beside it; the keys play
// the whole flow, also across a resize in the middle of a ride.
#include <memory>
#include <string>
#include <vector>

#include "GameWindow.h"

namespace window_test {
namespace {

const std::string kKeyTouch = R"(D/GLView: touch (began|ended) 100 at)";
std::string sceneCode(int code)
{
    return "D/NativeInterface: onSceneEnter\\(" + std::to_string(code) + "\\)";
}

class WindowShapeAndKeysTest : public WindowTest {
protected:
    void launch(const std::string& size)
    {
        game_ = std::make_unique<GameProcess>(std::vector<std::string>{"--window", size, "--data-dir", path("data")});
        game_->keepLog(dir_ / "game.log");
        ASSERT_TRUE(game_->waitFor(scene("TitleLayer"))) << game_->stderrText();
        ASSERT_TRUE(window_.find(game_->pid()));
        Picture first;
        ASSERT_TRUE(window_.grabDrawn(dir_ / "first.png", first)) << "nothing drawn in the window";
        ASSERT_TRUE(xdo_.isOpen());
        ASSERT_TRUE(xdo_.send("windowfocus --sync " + window_.id()));
    }
    /// Sends a key command and waits for the line it must cause.
    void expectKey(const std::string& command, const std::string& line)
    {
        const std::size_t mark = game_->lineCount();
        ASSERT_TRUE(xdo_.send(command));
        ASSERT_TRUE(game_->waitFor(line, mark, 5s)) << command << " gave no " << line;
    }

    std::unique_ptr<GameProcess> game_;
    GameWindow window_;
    XdoSession xdo_;
};

TEST_F(WindowShapeAndKeysTest, ALandscapeWindowShowsTheTitleWholeAndOnlyAClickOnItsStartStarts)
{
    ASSERT_NO_FATAL_FAILURE(launch("960x640"));
    Picture picture;
    ASSERT_TRUE(window_.grabDrawn(dir_ / "landscape.png", picture));
    const DesignMapping mapping(960, 640);
    const int bar = static_cast<int>(mapping.left());
    EXPECT_GT(bar, 200);
    EXPECT_GT(picture.share(0, 0, bar - 2, 640, isBackdrop), 0.99) << "left backdrop";
    EXPECT_GT(picture.share(960 - bar + 2, 0, 960, 640, isBackdrop), 0.99) << "right backdrop";
    expectProbes(picture, mapping, kTitleProbes, "landscape title");

    int px = 0;
    int py = 0;
    mapping.toPixel(85, 144, px, py);
    std::size_t mark = game_->lineCount();
    ASSERT_TRUE(window_.clickAt(bar / 2, py));  // level with START, on the backdrop
    ASSERT_TRUE(game_->waitFor("touch beside the picture", mark, 5s)) << game_->stderrText();
    mark = game_->lineCount();
    ASSERT_TRUE(window_.clickAt(px, py));
    EXPECT_TRUE(game_->waitFor(scene("GameScene"), mark, 5s)) << "the start button was not hit";
    EXPECT_FALSE(game_->waitFor(scene("GameScene"), 0, 0s).index < mark) << "the click beside started a ride";
    EXPECT_EQ(game_->terminate(), 0);
}

TEST_F(WindowShapeAndKeysTest, KeysPlayTheFlowAndARideGoesOnThroughAResize)
{
    ASSERT_NO_FATAL_FAILURE(launch("640x960"));
    expectKey("key Return", scene("GameScene"));
    expectKey("keydown space", kKeyTouch);
    expectKey("keyup space", kKeyTouch);  // the tap that starts the ride
    expectKey("keydown space", kKeyTouch);

    std::size_t mark = game_->lineCount();
    ASSERT_TRUE(window_.resize(500, 900));
    ASSERT_TRUE(game_->waitFor("drawable 500x900", mark, 5s));
    // Escape pauses only a ride in progress: the ride survived the resize.
    expectKey("key Escape", sceneCode(4));
    expectKey("keyup space", "D/GLView: key space up");
    expectKey("key Escape", sceneCode(0));
    expectKey("key Escape", sceneCode(4));
    EXPECT_EQ(game_->terminate(), 0);
}

// Without a window manager (Xvfb) the X window itself keeps its size, and leaving full screen
// sends no new size; entering it, SDL reports the display's size, and the letterbox follows that.
TEST_F(WindowShapeAndKeysTest, F11AndAltEnterToggleFullScreenAndTheLetterboxFollows)
{
    ASSERT_NO_FATAL_FAILURE(launch("640x960"));
    expectKey("key F11", "D/SdlGLView: full screen on");
    ASSERT_TRUE(game_->waitFor("drawable 1280x1024", 0, 5s)) << "full screen is the whole display";
    expectKey("key alt+Return", "D/SdlGLView: full screen off");
    expectKey("key Return", scene("GameScene"));
    const auto start = game_->waitFor(scene("GameScene"), 0, 0s);
    const auto off = game_->waitFor("full screen off", 0, 0s);
    EXPECT_GT(start.index, off.index) << "Alt+Enter was taken for an Enter";
    EXPECT_EQ(game_->terminate(), 0);
}

}  // namespace
}  // namespace window_test
