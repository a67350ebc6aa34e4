// A recording made headless replays to the same runs in a real window, whose clock is the wall
// clock, as it does headless: the game counts updates, not time.
#include <string>
#include <vector>

#include "GameWindow.h"
#include "engine/storage/UserDefault.h"

namespace window_test {
namespace {

class WindowReplayTest : public WindowTest {
protected:
    /// Runs the binary to its end; its "run N: ..." and "runs: ..." lines.
    std::vector<std::string> runLines(const std::string& name, const std::vector<std::string>& args, Millis timeout)
    {
        GameProcess game(args);
        game.keepLog(dir_ / (name + ".log"));
        const int status = game.waitExit(timeout);
        EXPECT_EQ(status, 0) << game.stderrText();
        std::vector<std::string> lines;
        for (const std::string& line : game.stdoutLines()) {
            if (line.rfind("run ", 0) == 0 || line.rfind("runs:", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    /// The three best distances and the play count that a session left.
    static std::vector<int> records(const std::string& dataDir)
    {
        engine::UserDefault::setFilePath(dataDir + "/settings.sqlite");
        engine::UserDefault* store = engine::UserDefault::getInstance();
        std::vector<int> values;
        for (const char* key : {"Rolvena_BestScore_Point_1", "Rolvena_BestScore_Point_2", "Rolvena_BestScore_Point_3",
                                "Rolvena_playCount"}) {
            values.push_back(store->getIntegerForKey(key));
        }
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setFilePath("");
        return values;
    }
};

TEST_F(WindowReplayTest, AHeadlessRecordingReplaysToTheSameRunsInAWindowAndHeadless)
{
    const std::string recording = path("touches.txt");
    const std::vector<std::string> recorded = runLines("recorded",
                                                       {"--headless", "--autopilot", "novice", "--seed", "3", "--runs",
                                                        "2", "--record", recording, "--data-dir", path("recorded")},
                                                       60s);
    ASSERT_EQ(recorded.size(), 3u) << "two runs and the summary";

    // Nothing but the recording may touch the window: the pointer waits off it, at the screen's corner.
    ASSERT_EQ(runTool({"xdotool", "mousemove", "0", "0"}), 0);
    const std::vector<std::string> windowed =
        runLines("window", {"--replay", recording, "--window", "640x960", "--data-dir", path("window")}, 80s);
    const std::vector<std::string> headless =
        runLines("headless", {"--headless", "--replay", recording, "--data-dir", path("headless")}, 60s);
    EXPECT_EQ(windowed, recorded);
    EXPECT_EQ(headless, recorded);

    // The replays end only once the last run has left its records, as the recorded session did.
    const std::vector<int> left = records(path("recorded"));
    EXPECT_GT(left[0], 0);
    EXPECT_EQ(left[3], 2) << "two results shown";
    EXPECT_EQ(records(path("window")), left);
    EXPECT_EQ(records(path("headless")), left);
}

TEST_F(WindowReplayTest, ARunReplayMadeInA640x960WindowVerifiesHeadlessAndInA720x1280Window)
{
    ASSERT_EQ(runTool({"xdotool", "mousemove", "0", "0"}), 0);
    const std::vector<std::string> played = runLines(
        "played", {"--autopilot", "novice", "--seed", "1", "--window", "640x960", "--data-dir", path("played")}, 80s);
    ASSERT_EQ(played.size(), 2u) << "one run and the summary";
    const std::string ridden = played[0].substr(played[0].find(": ") + 2);  // "D m in F frames (REASON)"

    const std::string best = path("best.txt");
    GameProcess exported({"--export-best", best, "--data-dir", path("played")});
    ASSERT_EQ(exported.waitExit(10s), 0) << exported.stderrText();

    const struct {
        const char* name;
        std::vector<std::string> args;
    } checks[] = {
        {"headless", {"--verify", best}},
        {"720 x 1280 window", {"--verify", best, "--window", "720x1280"}},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        GameProcess verify(check.args);
        EXPECT_EQ(verify.waitExit(30s), 0) << verify.stderrText();
        EXPECT_EQ(verify.stdoutLines(), std::vector<std::string>{"verified: " + ridden});
    }
}

}  // namespace
}  // namespace window_test
