// The kept runs: which replays stay, and a best distance always naming the run that rode it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <numeric>
#include <string>
#include <vector>

#include "RideFixture.h"
#include "Screens/ClearLayer.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RunArchive.h"
#include "engine/storage/UserDefault.h"

namespace {

// Checks which replays outlive a prune and that each best place leads back to the run that earned
// it, first with made-up replays written in one transaction, then with runs crashed in a real play
// scene. Both tests count on runs being numbered from 1 in the order they are added, so a number
// picks out one replay, which is then compared whole with the one put in.
RunReplay runOf(long long metres)
{
    RunReplay replay;
    replay.seed = static_cast<uint32_t>(metres) + 100;
    replay.touches = {{0, true}, {3, false}};
    replay.steps = 10;
    replay.metres = metres;
    replay.reason = "front wheel down";
    return replay;
}

class RunArchiveTest : public RideFixture {
protected:
    /// A run ridden to a crash in a play scene, scored `metres`, then left for the result screen.
    RunReplay finishRun(long long metres)
    {
        enterAndSettle(60);
        scene_->setScore(metres);  // the distance the run is kept with at its crash
        poseBicycle(car()->getPosition() + engine::Vec2(0.0f, 10.0f), 180.0f);  // onto its back
        for (int i = 0; i < 120 && !car()->getIsDead(); ++i) step();
        EXPECT_TRUE(car()->getIsDead());
        scene_->gameClear();
        return world_->getReplay();
    }
};

TEST_F(RunArchiveTest, KeepsTheRunsOfTheBestPlacesAndTheLastTwenty)
{
    RunArchive::transact([] {
        for (int i = 1; i <= 30; ++i) EXPECT_EQ(RunArchive::addRun(runOf(i)), i);
        RunArchive::setBestRun(1, 3);
        RunArchive::setBestRun(2, 12);
        RunArchive::setBestRun(3, 7);
        RunArchive::prune();
    });
    // Of runs 1 to 30 the last twenty are 11 to 30. The best places name 3, 12 and 7; 12 is among
    // the twenty already, so only 3 and 7 come in front, in rising order, and 5 is gone.
    std::vector<int> expected = {3, 7};
    for (int run = 11; run <= 30; ++run) expected.push_back(run);
    EXPECT_EQ(RunArchive::getRuns(), expected);
    EXPECT_FALSE(RunArchive::loadRun(5));
    ASSERT_TRUE(RunArchive::loadRun(3));
    EXPECT_EQ(*RunArchive::loadRun(3), runOf(3));
    EXPECT_EQ(RunArchive::getBestReplay(), runOf(3));
}

TEST_F(RunArchiveTest, EachFinishedRunIsKeptAndTheBestPlacesNameTheirRuns)
{
    std::vector<RunReplay> ridden;
    for (long long metres : {100, 300, 200, 400, 50}) ridden.push_back(finishRun(metres));
    EXPECT_EQ(RunArchive::getRuns(), (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_NE(ridden[1].seed, ridden[3].seed) << "each run has a seed of its own, so the runs can be told apart";
    const struct {
        int place;
        long long metres;
        int run;
    } places[] = {{1, 400, 4}, {2, 300, 2}, {3, 200, 3}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        EXPECT_EQ(PrivateUserDefault::getNormalBestScore(p.place), p.metres);
        EXPECT_EQ(RunArchive::getBestRun(p.place), p.run);
        // Run numbers start at 1 and the vector at 0: run 4, the 400 m ride, is ridden[3].
        EXPECT_EQ(RunArchive::loadRun(p.run), ridden[static_cast<std::size_t>(p.run - 1)]);
    }
}

// What a process that died at this moment leaves: the file as another connection reads it.
std::string fileRecords()
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(engine::UserDefault::getFilePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* sql :
             {"SELECT value FROM settings WHERE key = 'Rolvena_BestScore_Point_1'",
              "SELECT value FROM settings WHERE key = 'Rolvena_playCount'", "SELECT count(*) FROM runs"}) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            const bool row = statement && sqlite3_step(statement) == SQLITE_ROW;
            text += (row ? std::to_string(sqlite3_column_int64(statement, 0)) : std::string("-")) + " ";
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return text;  // "best plays runs "
}

// From the frame that decides the crash to after the result screen has come in, the file holds the
// run, its replay and its play, counted once, with nothing waiting in memory: a kill at any of those
// frames leaves them, and so does a quit. Before the crash it holds nothing of the run.
TEST_F(RunArchiveTest, FromTheCrashOnTheFileHoldsTheRunAtEveryFrame)
{
    enterAndSettle(60);
    scene_->retain();  // asked after the result screen has replaced it
    scene_->setScore(77);
    poseBicycle(car()->getPosition() + engine::Vec2(0.0f, 10.0f), 180.0f);  // onto its back
    const std::string before = fileRecords();
    engine::Director* director = engine::Director::getInstance();
    int frames = 0;
    int framesOfResult = 0;
    for (; frames < 600 && framesOfResult < 10; ++frames) {
        step();
        const bool over = scene_->getIsGameOver();
        SCOPED_TRACE("frame " + std::to_string(frames) + (over ? ", after the crash" : ""));
        EXPECT_EQ(fileRecords(), over ? "77 1 1 " : before);
        EXPECT_EQ(engine::UserDefault::getInstance()->pendingChanges(), 0u);
        const bool result = director->getRunningScene() != scene_ && !director->isInTransition();
        framesOfResult += result;
        if (HasFailure()) break;
    }
    EXPECT_EQ(framesOfResult, 10) << "the result screen came in after " << frames << " frames";
    scene_->release();
}

}  // namespace
