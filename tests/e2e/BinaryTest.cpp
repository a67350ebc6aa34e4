// The rolvena binary headless: its flags, the autopilot's report and the records it leaves, and a
// recording that replays to the same runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/UserDefault.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "rolvena-e2e" / (std::string("binary.") + info->name() + "." + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    /// Runs the binary with `args` (already quoted for the shell), stdout and stderr apart.
    Result run(const std::string& args) const
    {
        const std::filesystem::path out = dir_ / "stdout";
        const std::filesystem::path err = dir_ / "stderr";
        const std::string command = std::string("'") + ROLVENA_BINARY + "' " + args + " >'" + out.string() + "' 2>'" +
                                    err.string() + "' </dev/null";
        Result result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    std::string dataDir(const std::string& name) const { return (dir_ / name).string(); }

    static std::vector<std::string> runLines(const std::string& out)
    {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("run ", 0) == 0 || line.rfind("runs:", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path dir_;
};

TEST_F(BinaryTest, BadFlagsGiveOneLineAndTheUsageWithStatusTwo)
{
    struct Case {
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"--bogus", "rolvena: unknown option '--bogus'"},
        {"--frames ten", "rolvena: --frames: not a whole number: 'ten'"},
        {"--frames", "rolvena: --frames needs a value (N)"},
        {"--window 640", "rolvena: --window: not a size WxH: '640'"},
        {"--autopilot pro", "rolvena: --autopilot: expert or novice, not 'pro'"},
        {"--headless=yes", "rolvena: --headless takes no value"},
        {"--piece 31", "rolvena: --piece: must be from 1 to 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.error);
        EXPECT_NE(result.err.find("usage: rolvena"), std::string::npos);
        EXPECT_TRUE(result.out.empty());
    }
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--autopilot SKILL"), std::string::npos);
}

TEST_F(BinaryTest, AutopilotReportsEachRunAndTheStoredTopThreeAreItsBest)
{
    const Result result = run("--headless --autopilot novice --seed 4 --runs 5 --data-dir '" + dataDir("data") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = runLines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    const std::regex runLine(R"(run (\d+): (\d+) m in (\d+) frames \((front wheel down|tipped over|frame on road|frame limit)\))");
    std::vector<long long> metres;
    for (int i = 0; i < 5; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, runLine)) << lines[i];
        EXPECT_EQ(std::stoi(match[1]), i + 1);
        EXPECT_GT(std::stoll(match[3]), 0);
        metres.push_back(std::stoll(match[2]));
    }
    std::vector<long long> sorted = metres;
    std::sort(sorted.begin(), sorted.end());
    char summary[128];
    std::snprintf(summary, sizeof summary, "runs: 5, median %lld m, best %lld m", sorted[2], sorted[4]);
    EXPECT_EQ(lines[5], summary);

    engine::UserDefault::setFilePath(dataDir("data") + "/settings.sqlite");
    engine::UserDefault* store = engine::UserDefault::getInstance();
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_1"), sorted[4]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_2"), sorted[3]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_3"), sorted[2]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_playCount"), 5);
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setFilePath("");
}

TEST_F(BinaryTest, ARecordingReplaysToTheSameRunsFrameForFrame)
{
    const std::string recording = (dir_ / "touches.txt").string();
    const Result recorded = run("--headless --autopilot expert --seed 9 --runs 2 --record '" + recording +
                                "' --data-dir '" + dataDir("a") + "'");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(slurp(recording).rfind("# rolvena touches 1\n", 0), 0u);

    const Result replayed = run("--headless --replay '" + recording + "' --data-dir '" + dataDir("b") + "'");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const std::vector<std::string> expected = runLines(recorded.out);
    ASSERT_EQ(expected.size(), 3u) << recorded.out;
    EXPECT_EQ(runLines(replayed.out), expected);

    const Result broken = run("--headless --replay '" + (dir_ / "missing.txt").string() + "'");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("rolvena: --replay:"), std::string::npos);
}

}  // namespace
