// The game opens a real X window, draws its title there and quits cleanly on SIGTERM.
#include <filesystem>

#include "GameWindow.h"

namespace window_test {
namespace {

// Starts one game process on its own data directory and follows it from the log to the window to
// the pixels: log lines show when it is ready, its pid leads to the window, and grabs of that
// window are measured. Shutdown comes last, because the settings file is checked after the exit.
class WindowLaunchTest : public WindowTest {};

TEST_F(WindowLaunchTest, DrawsTheTitleInAnX11WindowAndQuitsOnSigtermWithItsSettingsSaved)
{
    const std::string data = path("data");
    GameProcess game({"--window", "640x960", "--data-dir", data});
    game.keepLog(dir_ / "game.log");
    ASSERT_TRUE(game.waitFor("window 640x960 pixels, video driver x11")) << game.stderrText();
    ASSERT_TRUE(game.waitFor(scene("TitleLayer"))) << game.stderrText();
    GameWindow window;
    ASSERT_TRUE(window.find(game.pid())) << "no window mapped for pid " << game.pid();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.size(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 960);

    Picture title;
    ASSERT_TRUE(window.grabDrawn(dir_ / "title.png", title)) << "nothing drawn in the window";
    ASSERT_GE(game.waitFramesShown(game.lineCount(), 2), 0);  // the frames after the first, textures and all
    // Grabs again into the same picture, so the checks below measure this later frame and not the
    // first one drawn.
    ASSERT_TRUE(window.grab(dir_ / "title.png", title));
    // Fatal, unlike the window size checks above: the mapping below is built for exactly 640x960,
    // so probes on another size would miss their places.
    ASSERT_EQ(title.width, 640);
    ASSERT_EQ(title.height, 960);
    EXPECT_GT(title.colourCount(), 500u) << "a blank or flat frame";
    EXPECT_LT(title.commonestShare(), 0.5);
    const DesignMapping mapping(640, 960);
    expectProbes(title, mapping, kTitleProbes, "title");

    EXPECT_EQ(game.terminate(), 0) << game.stderrText();
    // Looked for only once terminate() has returned, so a file written during shutdown still
    // counts.
    EXPECT_TRUE(std::filesystem::is_regular_file(data + "/settings.sqlite"));
}

}  // namespace
}  // namespace window_test
