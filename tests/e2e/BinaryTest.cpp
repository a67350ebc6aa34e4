// The rolvena binary headless: its flags, the autopilot's report and the records it leaves, and a
// recording that replays to the same runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/UserDefault.h"

namespace {

// The outcome of one run of the binary. A status of -1 means there was no normal exit, so it can't
// be taken for an exit code, which lies between 0 and 255.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that can't be opened gives an empty string, not an error. The signal test counts on this:
// it polls the child's output, which may not exist yet.
std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives a test a directory of its own and the means to run the binary in it. Nothing is removed at
// the end, so the outputs and data folders of a failed test stay there to be looked at.
class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test name and process id together keep tests, and test processes running side by side,
        // apart. Removing the directory first clears what an earlier process with the same id
        // left, so a test can't meet an old store.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "rolvena-e2e" /
               (std::string("binary.") + info->name() + "." + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    /// Runs the binary with `args` (already quoted for the shell) after `environment` (assignments
    /// for the shell, each followed by a space), stdout and stderr apart.
    Result run(const std::string& args, const std::string& environment = "") const
    {
        // Both files are overwritten by the next run, so their text is copied into the Result. It
        // also means that run() must not be called from several threads of one test.
        const std::filesystem::path out = dir_ / "stdout";
        const std::filesystem::path err = dir_ / "stderr";
        // The paths are quoted here but `args` is not: the shell splits it into flags, so a path
        // inside it needs its own single quotes. Input comes from /dev/null, so the binary can't
        // wait on the terminal.
        const std::string command = environment + "'" + ROLVENA_BINARY + "' " + args + " >'" + out.string() + "' 2>'" +
                                    err.string() + "' </dev/null";
        Result result;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit code: the code must be taken out with
        // WEXITSTATUS, and that is valid only after a normal exit.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    // Builds the path only. The folder is not created here, so a launch given a new name starts
    // without a store.
    std::string dataDir(const std::string& name) const { return (dir_ / name).string(); }

    // Keeps the result lines in the order printed and drops other output, so that two launches can
    // be compared. "run 3: ..." matches the first prefix and the summary "runs: 3, ..." the
    // second; neither prefix matches both.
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
    // The whole first line of the error is compared, so a change of wording in the binary must be
    // made here too. The later cases have flags that are well formed one by one but refused in
    // combination.
    const Case cases[] = {
        {"--bogus", "rolvena: unknown option '--bogus'"},
        {"--frames ten", "rolvena: --frames: not a whole number: 'ten'"},
        {"--frames", "rolvena: --frames needs a value (N)"},
        {"--window 640", "rolvena: --window: not a size WxH: '640'"},
        {"--autopilot pro", "rolvena: --autopilot: expert or novice, not 'pro'"},
        {"--headless=yes", "rolvena: --headless takes no value"},
        {"--piece 31", "rolvena: --piece: must be from 1 to 30"},
        {"--headless",
         "rolvena: --headless needs --autopilot, --replay or --frames (nothing would play, and it would "
         "never end)"},
        {"--headless --frames 10 --runs 3", "rolvena: --runs needs --autopilot (only the autopilot rides runs)"},
        {"--headless --frames 10 --window 4097x640",
         "rolvena: --window: a headless frame is at most 4096 pixels a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 2);
        // Cuts at the first newline, because the usage text follows the error on the same stream.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.error);
        EXPECT_NE(result.err.find("usage: rolvena"), std::string::npos);
        EXPECT_TRUE(result.out.empty());
    }
    // Help that was asked for is a success and goes to stdout, while the usage after a bad flag
    // goes to stderr.
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--autopilot SKILL"), std::string::npos);
}

TEST_F(BinaryTest, TheEntryPointLogsOnceUnderMainBeforeTheApplicationStarts)
{
    const Result result = run("--headless --frames 1 --verbose --data-dir '" + dataDir("data") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::size_t entry = result.err.find("D/main: ");
    ASSERT_NE(entry, std::string::npos) << result.err;
    // Searching from one past the first match finds a second such line, if there is one; npos
    // means that the first was the only one.
    EXPECT_EQ(result.err.find("D/main: ", entry + 1), std::string::npos) << "more than one line";
    EXPECT_LT(entry, result.err.find("D/GameApp: windowSize")) << result.err;
}

TEST_F(BinaryTest, AutopilotReportsEachRunAndTheStoredTopThreeAreItsBest)
{
    const Result result = run("--headless --autopilot novice --seed 4 --runs 5 --data-dir '" + dataDir("data") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = runLines(result.out);
    // Five run lines and the summary.
    ASSERT_EQ(lines.size(), 6u) << result.out;
    // The groups are the run number, the metres, the frames and the way the run ended. An ending
    // not listed here fails the match, so a new one must be added.
    const std::regex runLine(
        R"(run (\d+): (\d+) m in (\d+) frames \((front wheel down|tipped over|frame on road|frame limit)\))");
    std::vector<long long> metres;
    for (int i = 0; i < 5; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, runLine)) << lines[i];
        EXPECT_EQ(std::stoi(match[1]), i + 1);
        EXPECT_GT(std::stoll(match[3]), 0);
        metres.push_back(std::stoll(match[2]));
    }
    std::vector<long long> sorted = metres;
    // Ascending order puts the median of five at index 2 and the best at index 4. With 10, 20, 30,
    // 40 and 50 m the summary must say median 30 and best 50, and the stored places must be 50, 40
    // and 30.
    std::sort(sorted.begin(), sorted.end());
    char summary[128];
    std::snprintf(summary, sizeof summary, "runs: 5, median %lld m, best %lld m", sorted[2], sorted[4]);
    EXPECT_EQ(lines[5], summary);

    // The path takes effect when the store opens, so it is set before getInstance. The binary has
    // ended by now, so what is read here comes from the file it left.
    engine::UserDefault::setFilePath(dataDir("data") + "/settings.sqlite");
    engine::UserDefault* store = engine::UserDefault::getInstance();
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_1"), sorted[4]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_2"), sorted[3]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_3"), sorted[2]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_playCount"), 5);
    // The instance is shared by the whole test process. Without closing it, a later test would go
    // on reading this test's store whatever path it sets.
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

    // The replay gets a data folder of its own, so nothing the recorded launch stored can help it
    // to the same result. No seed or number of runs is passed either.
    const Result replayed = run("--headless --replay '" + recording + "' --data-dir '" + dataDir("b") + "'");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const std::vector<std::string> expected = runLines(recorded.out);
    ASSERT_EQ(expected.size(), 3u) << recorded.out;
    // Compares the metres, frames and ending of both runs and the summary, as text.
    EXPECT_EQ(runLines(replayed.out), expected);

    // A recording that doesn't exist ends with status 1; one that exists but can't be used ends
    // with 2, as the next test shows.
    const Result broken = run("--headless --replay '" + (dir_ / "missing.txt").string() + "'");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("rolvena: --replay:"), std::string::npos);
}

TEST_F(BinaryTest, BadRecordingsAreRefusedWithTheirFileAndLine)
{
    struct Case {
        const char* what;
        const char* line;  // the recording's second line, after the header
        const char* error;
    };
    const Case cases[] = {
        {"negative frame", "down -5 0 100 100", ":2: frame number must be a whole number from 0 to 5184000"},
        {"frame past 2^64", "down 18446744073709551615 0 100 100", ":2: frame number must be"},
        {"frame past a day", "up 5184001 0 100 100", ":2: frame number must be"},
        {"frame not a whole number", "down 1e3 0 100 100", ":2: frame number must be"},
        {"negative seed", "seed 0 -1", ":2: seed must be a whole number from 0 to 4294967295"},
        {"seed past 32 bits", "seed 0 4294967296", ":2: seed must be"},
        {"negative touch id", "down 5 -1 100 100", ":2: touch id must be"},
        {"no point", "move 5 0 100", ":2: point must be two finite numbers"},
        {"two events on a line", "up 5 0 1 1 up", ":2: more than one event on the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string recording = (dir_ / "bad.txt").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the binary reads the file. Each case overwrites the one before.
        std::ofstream(recording) << "# rolvena touches 1\n" << c.line << "\n";
        const Result result = run("--headless --replay '" + recording + "' --data-dir '" + dataDir("data") + "'");
        EXPECT_EQ(result.status, 2);
        // Only the start of stderr is compared, so a case may give just the beginning of its
        // message.
        EXPECT_EQ(result.err.rfind("rolvena: --replay: " + recording + c.error, 0), 0u) << result.err;
    }
    const Result directory = run("--headless --replay '" + dir_.string() + "' --data-dir '" + dataDir("data") + "'");
    EXPECT_EQ(directory.status, 2);
    // A directory is refused as a whole, so the message has no line number. Here the complete
    // stderr is compared.
    EXPECT_EQ(directory.err, "rolvena: --replay: " + dir_.string() + ": is a directory, not a recording\n");
}

TEST_F(BinaryTest, QuitSignalsEndAHeadlessRunCleanly)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string data = dataDir(std::string("data") + std::to_string(signal));
        const std::filesystem::path out = dir_ / ("signal" + std::to_string(signal) + ".out");
        // run() would block until the end and gives no process id. Forking gives the id of the
        // game itself, with no shell between, so the signal reaches the right process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit leaves without running the exit handlers or flushing the stdio buffers copied
            // from the test process, which would print its output twice. The codes 126 and 127
            // tell a failed redirection from a failed exec, and both fail the status check below.
            if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            // A million runs keep the game busy until the signal comes, so a clean end can't be
            // just the end of the work. The argument list must close with a null char pointer.
            execl(ROLVENA_BINARY, ROLVENA_BINARY, "--headless", "--autopilot", "novice", "--runs", "1000000",
                  "--data-dir", data.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the first run has been counted the game is deep in its loop, with the store open.
        for (int waited = 0; waited < 600 && slurp(out).find("run 2:") == std::string::npos; ++waited) usleep(50000);
        // The wait above lasts at most 600 x 50 ms, or 30 seconds. This must be looked up before
        // the signal: SQLite removes the write-ahead log when the last connection closes, so the
        // file's presence now and absence later show that the quit closed the store.
        const bool walWhileRunning = std::filesystem::exists(data + "/settings.sqlite-wal");
        kill(child, signal);
        int status = 0;
        // The child must have ended before its output and data folder are examined; this also
        // reaps it.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit code 0 is wanted, not death by the signal: the game has to catch it and leave its
        // loop.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(walWhileRunning);
        const std::vector<std::string> lines = runLines(slurp(out));
        ASSERT_FALSE(lines.empty());
        // The summary still comes last although the runs were cut short, so the quit goes through
        // the normal end of the report.
        EXPECT_EQ(lines.back().rfind("runs: ", 0), 0u) << lines.back();
        EXPECT_FALSE(std::filesystem::exists(data + "/settings.sqlite-wal")) << "the store was not closed";
    }
}

TEST_F(BinaryTest, CopiesOfTheGameOnOneDataDirectoryKeepEveryPlayAndTheBestRuns)
{
    constexpr int kCopies = 3;
    constexpr int kRuns = 6;
    std::vector<std::thread> copies;
    // Sized in advance: each thread writes to its own element and the vector never reallocates, so
    // no lock is needed.
    std::vector<Result> results(kCopies);
    for (int copy = 0; copy < kCopies; ++copy) {
        // `copy` is captured by value because the loop changes it while the threads run. The rest
        // is captured by reference and outlives the threads, which are joined below.
        copies.emplace_back([&, copy] {
            // An output file for each copy: the fixed names that run() uses would be overwritten
            // by the other copies.
            const std::filesystem::path out = dir_ / ("copy" + std::to_string(copy));
            // The seeds are 20, 21 and 22, so the copies don't simply repeat one another's runs.
            // All three share one data folder, which doesn't exist when they start.
            const std::string command = std::string("'") + ROLVENA_BINARY + "' --headless --autopilot novice --seed " +
                                        std::to_string(copy + 20) + " --runs " + std::to_string(kRuns) +
                                        " --data-dir '" + dataDir("shared") + "' >'" + out.string() + "' 2>&1";
            const int raw = std::system(command.c_str());
            results[copy].status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            results[copy].out = slurp(out);
        });
    }
    std::vector<long long> metres;
    for (int copy = 0; copy < kCopies; ++copy) {
        // results[copy] may be read only after the join.
        copies[copy].join();
        ASSERT_EQ(results[copy].status, 0) << results[copy].out;
        // Takes the metres from a run line whatever its ending. The summary begins with "runs:"
        // and doesn't match, so its figures are not counted as runs.
        const std::regex runLine(R"(run \d+: (\d+) m in \d+ frames .*)");
        for (const std::string& line : runLines(results[copy].out)) {
            std::smatch match;
            if (std::regex_match(line, match, runLine)) metres.push_back(std::stoll(match[1]));
        }
    }
    ASSERT_EQ(metres.size(), static_cast<std::size_t>(kCopies * kRuns));
    // Sorting through reverse iterators gives descending order: the best of the 18 runs is
    // metres[0].
    std::sort(metres.rbegin(), metres.rend());

    engine::UserDefault::setFilePath(dataDir("shared") + "/settings.sqlite");
    engine::UserDefault* store = engine::UserDefault::getInstance();
    // 3 x 6 = 18. A copy that added to a count read before another's write would lose plays, and
    // the total would be lower.
    EXPECT_EQ(store->getIntegerForKey("Rolvena_playCount"), kCopies * kRuns);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_1"), metres[0]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_2"), metres[1]);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_3"), metres[2]);
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setFilePath("");
}

TEST_F(BinaryTest, AWindowLargerThanTheDisplayIsShrunkToFitIt)
{
    // Without --headless the game opens a real window; SDL's offscreen and dummy drivers let it do
    // so on a machine with no display or sound device.
    const Result result = run("--window 16384x16384 --frames 3 --data-dir '" + dataDir("data") + "'",
                              "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ");
    ASSERT_EQ(result.status, 0) << result.err;
    std::smatch match;
    // Groups 1 and 2 are the usable width and height of the display, 3 and 4 the size chosen. The
    // display's size is read from the message, so the test doesn't depend on a particular one.
    ASSERT_TRUE(std::regex_search(result.err, match,
                                  std::regex(R"(window 16384x16384 is larger than the display's usable (\d+)x(\d+): )"
                                             R"(using (\d+)x(\d+))")))
        << result.err;
    EXPECT_LE(std::stoi(match[3]), std::stoi(match[1]));
    EXPECT_LE(std::stoi(match[4]), std::stoi(match[2]));
    EXPECT_EQ(match[3], match[4]) << "a square stays square";
}

TEST_F(BinaryTest, WithoutItsResourcesTheGameStopsSayingWhatToReinstall)
{
    // The folder exists but holds nothing, so the lookup fails at the file and not at the folder.
    std::filesystem::create_directories(dir_ / "empty");
    const Result result = run("--headless --frames 3 --data-dir '" + dataDir("data") + "'",
                              "ROLVENA_RESOURCES='" + (dir_ / "empty").string() + "' ");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("shape file: not found (player.plist, searched in " + (dir_ / "empty").string() +
                              "/particle, "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("reinstall Rolvena"), std::string::npos);
}

}  // namespace

namespace {

/// Runs of the binary that keep, export and verify run replays.
class RunReplayBinaryTest : public BinaryTest {
protected:
    // Plays three runs into the store of `data`. A second call with the same name adds to what the
    // first left. The check is EXPECT because ASSERT can't be used in a function that returns a
    // value.
    std::string autopilot(const std::string& data, const std::string& more) const
    {
        const Result result = run("--headless --autopilot expert --runs 3 --data-dir '" + dataDir(data) + "' " + more);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
    /// The best run's replay of that data folder, "" when it cannot be exported.
    std::string exportBest(const std::string& data) const
    {
        const std::filesystem::path file = dir_ / (data + "-best.txt");
        const Result result = run("--export-best '" + file.string() + "' --data-dir '" + dataDir(data) + "'");
        EXPECT_EQ(result.status, 0) << result.err;
        return slurp(file);
    }
    // Binary mode writes the bytes as given, which the malformed cases need. The temporary stream
    // is closed before the path is returned.
    std::filesystem::path write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    // The first line with that beginning, without its newline; "" when there is none.
    static std::string lineStarting(const std::string& text, const std::string& start)
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(start, 0) == 0) return line;
        }
        return "";
    }
};

TEST_F(RunReplayBinaryTest, TheBestRunExportsAndVerifiesAtEveryScreenSizeAndAChangedOneDoesNot)
{
    const std::string out = autopilot("data", "--seed 6");
    const std::string best = exportBest("data");
    // This must stop the test: the change of seed at the end searches for "seed 600" and replaces
    // it without looking whether it was found.
    ASSERT_EQ(best.rfind("# rolvena run 1\nseed 600", 0), 0u) << best;
    const std::string summary = lineStarting(out, "runs:");
    // From "runs: 3, median 210 m, best 345 m" this takes "345 m": the 5 skips "best ".
    const std::string metres = summary.substr(summary.rfind("best ") + 5);  // "N m"
    const std::filesystem::path file = write("best.txt", best);

    // A replay has to give the same result with no window size named and with two different ones.
    for (const char* window : {"", "--headless --window 640x960", "--headless --window 720x1280"}) {
        SCOPED_TRACE(window);
        const Result verified = run("--verify '" + file.string() + "' " + window);
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        EXPECT_EQ(verified.out.rfind("verified: " + metres + " in ", 0), 0u) << verified.out;
        // What follows "verified: " must appear word for word in the autopilot's output, so frames
        // and ending have to agree as well as metres.
        EXPECT_NE(out.find(verified.out.substr(std::string("verified: ").size())), std::string::npos)
            << "the run line the autopilot printed: " << verified.out;
    }

    const Result bests = run("--verify-best --data-dir '" + dataDir("data") + "'");
    EXPECT_EQ(bests.status, 0) << bests.out << bests.err;
    for (const char* place : {"best 1: verified: ", "best 2: verified: ", "best 3: verified: "}) {
        EXPECT_NE(bests.out.find(place), std::string::npos) << bests.out;
    }

    // A best distance whose replay ends elsewhere is reported, and left where it is.
    const std::string settings = dataDir("data") + "/settings.sqlite";
    engine::UserDefault::setFilePath(settings);
    engine::UserDefault::getInstance()->setIntegerForKey("Rolvena_BestScore_Point_2", 9999);
    // Closing writes the changed value to the file; before that it could still be waiting in this
    // process's memory, and the binary would read the old one.
    engine::UserDefault::destroyInstance();
    const Result wrong = run("--verify-best --data-dir '" + dataDir("data") + "'");
    EXPECT_EQ(wrong.status, 1);
    // One wrong place makes the status 1, yet the other places are still reported.
    EXPECT_NE(wrong.out.find("best 1: verified: "), std::string::npos) << wrong.out;
    EXPECT_NE(wrong.out.find("best 2: 9999 m: its replay ends at "), std::string::npos) << wrong.out;
    // Opens the store afresh, so the value comes from the file after the binary has used it:
    // verifying must not correct it.
    EXPECT_EQ(engine::UserDefault::getInstance()->getIntegerForKey("Rolvena_BestScore_Point_2"), 9999);
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setFilePath("");

    std::string changed = best;
    // The 8 is the length of "seed 600". The inputs and the recorded end stay as they were, so the
    // replay runs on another seed and can't confirm that end.
    changed.replace(changed.find("seed 600"), 8, "seed 700");
    const Result differs = run("--verify '" + write("changed.txt", changed).string() + "'");
    EXPECT_EQ(differs.status, 1);
    EXPECT_EQ(differs.out.rfind("differs: ", 0), 0u) << differs.out;
}

TEST_F(RunReplayBinaryTest, BadReplayFilesEndInOneLineNamingFileAndLineWithStatusTwo)
{
    using namespace std::string_literals;
    const struct {
        const char* name;
        // A std::string and not a char pointer, because one case holds a zero byte. With its s
        // suffix that literal keeps its full length; as a plain literal it would end at the zero.
        std::string text;
        int line;
    } cases[] = {
        {"no-seed.txt", "# rolvena run 1\nend 10 0 tipped over\n", 2},
        {"negative.txt", "# rolvena run 1\nseed 1\nend -10 0 tipped over\n", 3},
        {"binary.txt", "# rolvena run 1\nseed 1\n\x89PNG\x00\x01"s, 3},
        {"huge.txt", "# rolvena run 1\n" + std::string(3 * 1024 * 1024, '#'), 0},
        {"out-of-order.txt", "# rolvena run 1\nseed 1\nend 10 0 tipped over\nextra 5 d\nextra 2 u\n", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = write(c.name, c.text);
        const Result result = run("--verify '" + file.string() + "'");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("rolvena: " + file.string() + ":" + std::to_string(c.line) + ": ", 0), 0u)
            << result.err;
        // Exactly one newline: unlike a bad flag, a bad file is not followed by the usage text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    const Result missing = run("--verify '" + (dir_ / "missing.txt").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing.txt:0: cannot read"), std::string::npos) << missing.err;
}

TEST_F(RunReplayBinaryTest, TwoLaunchesWithoutASeedLayDifferentRoads)
{
    autopilot("first", "");
    autopilot("second", "");
    const std::string first = exportBest("first");
    const std::string second = exportBest("second");
    // Without this, a failed first export would count as different from a good second one and the
    // comparisons below would pass.
    ASSERT_FALSE(first.empty());
    EXPECT_NE(lineStarting(first, "seed "), lineStarting(second, "seed "));
    EXPECT_NE(first, second);
}

TEST_F(RunReplayBinaryTest, TheGhostSettingIsKeptAndTheGhostChangesNoRun)
{
    autopilot("plain", "--seed 8");
    // Both folders now start from the same stored runs, so the setting is the one difference
    // between the next two launches. The copy takes the files directly in the folder, not
    // subfolders, and the binary has ended, so the store is not in use.
    std::filesystem::copy(dataDir("plain"), dataDir("ghost"));
    const std::string plain = autopilot("plain", "--seed 9");
    const std::string ghost = autopilot("ghost", "--seed 9 --ghost-setting on");
    // Same seed, same earlier bests: metres, frames and endings must agree with the ghost on.
    EXPECT_EQ(runLines(ghost), runLines(plain));
    engine::UserDefault::setFilePath(dataDir("ghost") + "/settings.sqlite");
    // Read from the file after the launch that set it has ended, so the flag was stored and not
    // just used for that launch.
    EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("Rolvena_ghost"));
    engine::UserDefault::destroyInstance();
    engine::UserDefault::setFilePath("");
    const Result bad = run("--ghost-setting maybe");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("rolvena: --ghost-setting: on or off, not 'maybe'\n", 0), 0u) << bad.err;
}

}  // namespace
