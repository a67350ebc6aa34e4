// The kept runs: which replays stay, and a best distance always naming the run that rode it.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "RideFixture.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RunArchive.h"

namespace {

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
        EXPECT_EQ(RunArchive::loadRun(p.run), ridden[static_cast<std::size_t>(p.run - 1)]);
    }
}

}  // namespace
