// The records the player reaches under faults, with the real binary: a write error at any write of
// a session, a disk that fills for a while, a quit, SIGTERM or SIGKILL anywhere after the crash, and
// runs under changed rules. The write errors come from a preloaded library (faults/WriteFaults.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/UserDefault.h"

namespace {

struct Launch {
    int status = -1;  // exit status, or -signal
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What the store holds of the player's records.
struct Records {
    long long best[3] = {0, 0, 0};
    int plays = 0;
    int bestRuns = 0;  // best places naming a stored run
    bool operator==(const Records&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Records& records)
{
    return out << "best " << records.best[0] << "/" << records.best[1] << "/" << records.best[2] << ", plays "
               << records.plays << ", best runs stored " << records.bestRuns;
}

class RecordFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "rolvena-e2e" /
               (std::string("faults.") + info->name() + "." + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    /// The binary with `args` and its data in `data`, after the shell
    /// assignments `environment`; the fault library is preloaded when `environment` is not empty.
    Launch run(const std::string& args, const std::string& data, const std::string& environment = "") const
    {
        const std::filesystem::path out = dir_ / "stdout";
        const std::filesystem::path err = dir_ / "stderr";
        const std::string preload =
            environment.empty() ? "" : std::string("LD_PRELOAD='") + ROLVENA_WRITE_FAULTS + "' ";
        const std::string command = "exec env " + preload + environment + " '" + ROLVENA_BINARY + "' " + args +
                                    " --data-dir '" + data + "' >'" + out.string() + "' 2>'" + err.string() +
                                    "' </dev/null";
        const int raw = std::system(command.c_str());
        Launch launch;
        if (WIFEXITED(raw)) launch.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) launch.status = -WTERMSIG(raw);
        launch.out = slurp(out);
        launch.err = slurp(err);
        return launch;
    }

    std::string fresh(const std::string& name) const
    {
        const std::filesystem::path data = dir_ / name;
        std::filesystem::remove_all(data);
        return data.string();
    }

    /// The store as the next launch leaves it: a launch that rides nothing writes what an earlier
    /// one left next to the store, then the records are read.
    Records recordsAfterNextLaunch(const std::string& data) const
    {
        const Launch next = run("--headless --frames 2", data);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(std::filesystem::exists(data + "/settings.sqlite-unwritten")) << next.err;
        engine::UserDefault::setFilePath(data + "/settings.sqlite");
        engine::UserDefault* store = engine::UserDefault::getInstance();
        Records records;
        for (int place = 1; place <= 3; ++place) {
            records.best[place - 1] = store->getIntegerForKey("Rolvena_BestScore_Point_" + std::to_string(place));
            const int run = store->getIntegerForKey("Rolvena_BestScore_Run_" + std::to_string(place));
            records.bestRuns += run > 0 && store->getBlob("runs", run).has_value();
        }
        records.plays = store->getIntegerForKey("Rolvena_playCount");
        engine::UserDefault::destroyInstance();
        engine::UserDefault::setFilePath("");
        return records;
    }

    /// The records a session's printed runs should leave: its three best distances, one play a run.
    static Records recordsOf(const std::string& out)
    {
        const std::regex runLine(R"(run \d+: (\d+) m in \d+ frames)");
        std::vector<long long> metres;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), runLine); it != std::sregex_iterator(); ++it)
            metres.push_back(std::stoll((*it)[1]));
        std::sort(metres.rbegin(), metres.rend());
        Records records;
        for (std::size_t place = 0; place < 3 && place < metres.size(); ++place) {
            records.best[place] = metres[place];
            records.bestRuns += metres[place] > 0;
        }
        records.plays = static_cast<int>(metres.size());
        return records;
    }

    static int errorLines(const std::string& err)
    {
        int lines = 0;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines += line.rfind("E/", 0) == 0;
        return lines;
    }

    std::filesystem::path dir_;
};

constexpr const char* kSession = "--headless --autopilot novice --seed 9 --runs 3";

// A single failed write anywhere in a session, while keeping a run, in a commit or opening the
// store: every record reached is in the store by the next launch, with at most one line said.
TEST_F(RecordFaultTest, OneWriteErrorAtAnyWriteOfASessionLosesNoRecord)
{
    const std::string counted = (dir_ / "writes").string();
    const Launch clean = run(kSession, fresh("clean"), "ROLVENA_FAULT_COUNT_TO='" + counted + "'");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Records expected = recordsOf(clean.out);
    ASSERT_EQ(expected.plays, 3) << clean.out;
    ASSERT_EQ(recordsAfterNextLaunch(dir_ / "clean"), expected);
    const int writes = std::stoi(slurp(counted));
    ASSERT_GT(writes, 10);

    for (const char* error : {"28" /* ENOSPC */, "5" /* EIO */}) {
        for (int at = 1; at <= writes; ++at) {
            SCOPED_TRACE("errno " + std::string(error) + " at write " + std::to_string(at) + " of " +
                         std::to_string(writes));
            const std::string data = fresh("faulty");
            const Launch faulty =
                run(kSession, data, "ROLVENA_FAULT_AT=" + std::to_string(at) + " ROLVENA_FAULT_ERRNO=" + error);
            ASSERT_EQ(faulty.status, 0) << faulty.err;
            EXPECT_EQ(recordsOf(faulty.out), expected) << faulty.out;
            EXPECT_LE(errorLines(faulty.err), 1) << faulty.err;
            EXPECT_EQ(recordsAfterNextLaunch(data), expected);
            if (HasFailure()) return;
        }
    }
}

// A disk that fills for a while and is freed again, at points all through the session: a line for
// the trouble (and one for where its changes went, when it lasts to the quit), and every record
// reached is written once there is room.
TEST_F(RecordFaultTest, ADiskFullForAWhileLosesNoRecordAndSaysSoOnce)
{
    const std::string counted = (dir_ / "writes").string();
    const Launch clean = run(kSession, fresh("clean"), "ROLVENA_FAULT_COUNT_TO='" + counted + "'");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const Records expected = recordsOf(clean.out);
    const int writes = std::stoi(slurp(counted));
    for (int from = 1; from < writes; from += std::max(1, writes / 8)) {
        SCOPED_TRACE("full from write " + std::to_string(from));
        const std::string data = fresh("full");
        // Each try while the disk is full is a write or two: three writes are a while.
        const Launch full =
            run(kSession, data,
                "ROLVENA_FAULT_FROM=" + std::to_string(from) + " ROLVENA_FAULT_UNTIL=" + std::to_string(from + 2));
        ASSERT_EQ(full.status, 0) << full.err;
        // The trouble, and where its changes went when it outlasted the session; none when
        // nothing was kept waiting (the last checkpoint of the log at the close may fail unseen).
        EXPECT_LE(errorLines(full.err), 2) << full.err;
        EXPECT_EQ(recordsAfterNextLaunch(data), expected);
    }
    // Full to the end: nothing more can be written, and the quit says so in one more line.
    const std::string data = fresh("stays-full");
    const Launch full = run(kSession, data, "ROLVENA_FAULT_FROM=" + std::to_string(writes / 2));
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(errorLines(full.err), 2) << full.err;
    EXPECT_NE(full.err.find("they are lost"), std::string::npos) << full.err;
}

// The log cannot grow from the second run on, to the end: the quit keeps the changes next to the
// store, and the next launch of any kind reads them, the export of the best run included.
TEST_F(RecordFaultTest, WhatTheQuitKeptNextToTheStoreEveryLaunchReads)
{
    const Records expected = recordsOf(run(kSession, fresh("clean")).out);
    const std::string data = fresh("kept");
    const Launch full = run(kSession, data, "ROLVENA_FAULT_FILE=settings.sqlite-wal ROLVENA_FAULT_FROM=12");
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_TRUE(std::filesystem::exists(data + "/settings.sqlite-unwritten")) << full.err;
    const std::string exported = (dir_ / "best.txt").string();
    const Launch exporting = run("--export-best '" + exported + "'", data);
    ASSERT_EQ(exporting.status, 0) << exporting.err;
    EXPECT_NE(slurp(exported).find(" " + std::to_string(expected.best[0]) + " "), std::string::npos) << slurp(exported);
    const Launch verified = run("--verify-best", data);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_EQ(recordsAfterNextLaunch(data), expected);
}

// From the frame before the crash to past the result screen's entrance, a launch that ends at that
// frame (as a quit does) keeps the run, its replay, the best and the play, counted once.
TEST_F(RecordFaultTest, AQuitAtAnyFrameAfterTheCrashKeepsTheRun)
{
    const std::string single = "--headless --autopilot novice --seed 5 --runs 1";
    const Launch whole = run(single, fresh("whole"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Records expected = recordsOf(whole.out);
    ASSERT_EQ(expected.plays, 1);
    // The crash frame: the first frame count at whose end the run is printed.
    int low = 1;
    int high = 20000;
    while (low < high) {
        const int middle = (low + high) / 2;
        const Launch cut = run(single + " --frames " + std::to_string(middle), fresh("search"));
        if (cut.out.find("run 1:") != std::string::npos) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const int crash = low;
    ASSERT_LT(crash, 20000);
    // 2 s to the result screen, 0.3 s of fade, and a few frames more.
    for (int frames = crash - 1; frames <= crash + 120 + 18 + 10; ++frames) {
        SCOPED_TRACE("quit after frame " + std::to_string(frames) + ", the crash in frame " + std::to_string(crash));
        const std::string data = fresh("cut");
        const Launch cut = run(single + " --frames " + std::to_string(frames), data);
        ASSERT_EQ(cut.status, 0) << cut.err;
        EXPECT_EQ(recordsAfterNextLaunch(data), frames < crash ? Records{} : expected);
        if (HasFailure()) return;
    }
}

// SIGTERM and SIGKILL right after the crash is printed (the frame it was decided in): the run is kept.
TEST_F(RecordFaultTest, SigtermOrSigkillRightAfterTheCrashKeepsTheRun)
{
    const std::string single = "--headless --autopilot novice --seed 5 --runs 1";
    const Records expected = recordsOf(run(single, fresh("whole")).out);
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string data = fresh("signalled");
        const Launch signalled =
            run(single, data, "ROLVENA_FAULT_SIGNAL_AFTER='run 1:' ROLVENA_FAULT_SIGNAL=" + std::to_string(signal));
        EXPECT_EQ(signalled.status, signal == SIGTERM ? 0 : -SIGKILL) << signalled.err;
        EXPECT_EQ(recordsAfterNextLaunch(data), expected);
    }
}

// Runs without rocks or on one piece are another game: they leave the best list and its runs as
// they were, and what is kept still verifies.
TEST_F(RecordFaultTest, RunsUnderChangedRulesLeaveTheRecordsAsTheyWere)
{
    const std::string data = fresh("data");
    ASSERT_EQ(run(kSession, data).status, 0);
    const Records before = recordsAfterNextLaunch(data);
    ASSERT_GT(before.best[0], 0);
    Records expected = before;
    for (const char* rules : {"--no-rocks", "--piece 1", "--no-rocks --piece 7"}) {
        SCOPED_TRACE(rules);
        const Launch changed = run("--headless --autopilot expert --seed 3 --runs 2 " + std::string(rules), data);
        ASSERT_EQ(changed.status, 0) << changed.err;
        ASSERT_GT(recordsOf(changed.out).best[0], before.best[0]) << "a run that would have been a record";
        expected.plays += 2;  // the result screen counts its plays as ever
        EXPECT_EQ(recordsAfterNextLaunch(data), expected);
    }
    const Launch verified = run("--verify-best", data);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
}

}  // namespace
