// RandomHelper with a seed: the ranges the road generator relies on, and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Utils/RandomHelper.h"

namespace {

// Draws many values from seeded generators and checks their ranges, their repeatability and the
// way each run gets its seed. The generator is shared by the whole program, so every test starts
// from the same fixed seed and clears it at the end. Because of that seed, the counts and limits
// below come out the same each time and do not fail by chance. The last tests cover run seeds, a
// separate stream and the refusal of an empty range.
class RandomHelperTest : public ::testing::Test {
protected:
    void SetUp() override { RandomHelper::setSeed(12345); }
    void TearDown() override { RandomHelper::clearSeed(); }
};

TEST_F(RandomHelperTest, IntegersCoverTheirInclusiveRangeAndNothingElse)
{
    const struct {
        int min, max;
    } ranges[] = {{5, 20}, {1, 2}, {1, 100}, {-5, 5}, {21, 30}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << "[" << r.min << ", " << r.max << "]");
        std::set<int> seen;
        for (int i = 0; i < 4000; ++i) {
            const int v = RandomHelper::getRandInt(r.min, r.max);
            ASSERT_GE(v, r.min);
            ASSERT_LE(v, r.max);
            seen.insert(v);
        }
        // The bounds were checked on each draw, so counting distinct values is enough: 5 to 20
        // must give 20 - 5 + 1 = 16. For the widest range, 4000 draws are about 40 for each of 100
        // values.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(r.max - r.min + 1)) << "every value can come";
    }
}

TEST_F(RandomHelperTest, FloatsStayInTheHalfOpenRange)
{
    // The start values lie far outside the range, so the first draw replaces both.
    float lowest = 1e9f;
    float highest = -1e9f;
    for (int i = 0; i < 20000; ++i) {
        const float v = RandomHelper::getRandomFloat(639.0f, 1279.0f);
        ASSERT_GE(v, 639.0f);
        ASSERT_LT(v, 1279.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The range is 640 wide and the last 6 at either end must be reached; 20000 even draws put
    // about 188 into each of those bands.
    EXPECT_LT(lowest, 645.0f);
    EXPECT_GT(highest, 1273.0f);
}

TEST_F(RandomHelperTest, WeightsChooseOnlyWhatCanBeChosen)
{
    const int oneOfThree[] = {0, 5, 0};
    const int even[] = {1, 1};
    std::map<int, int> counts;
    for (int i = 0; i < 1000; ++i) {
        // The result is an index into the weights, and a weight of 0 is never picked, so only
        // index 1 can come.
        EXPECT_EQ(RandomHelper::getRandomByWeight(oneOfThree, 3), 1);
        ++counts[RandomHelper::getRandomByWeight(even, 2)];
    }
    // The size is checked first because counts[0] would add a missing entry by itself. Even
    // weights give about 500 each, so 400 leaves ample room.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[0], 400);
    EXPECT_GT(counts[1], 400);
}

TEST_F(RandomHelperTest, TheSameSeedGivesTheSameDrawsAndTheShuffleKeepsEveryElement)
{
    // Integers and floats alternate, so the comparison covers both kinds of draw in one sequence.
    auto draws = [] {
        std::vector<double> out;
        for (int i = 0; i < 50; ++i) {
            out.push_back(RandomHelper::getRandInt(1, 100));
            out.push_back(RandomHelper::getRandomFloat(0.0f, 1.0f));
        }
        return out;
    };
    RandomHelper::setSeed(99);
    const std::vector<double> first = draws();
    RandomHelper::setSeed(99);
    EXPECT_EQ(draws(), first);
    RandomHelper::setSeed(100);
    EXPECT_NE(draws(), first);

    engine::ValueVector list;
    for (int i = 0; i < 10; ++i) list.emplace_back(i);
    RandomHelper::randomizedArray(list);
    std::vector<int> values;
    for (const engine::Value& v : list) values.push_back(v.asInt());
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The order depends only on seed 100 and the draws before it, so this outcome is the same on
    // every run.
    EXPECT_NE(values, sorted) << "shuffled";
}

TEST_F(RandomHelperTest, EachRunTakesTheSeedSetForItElseFollowsTheBaseElseDrawsAFreshOne)
{
    std::vector<uint32_t> told;
    // The observer writes into a local vector and must be taken off again before the test ends.
    RandomHelper::setRunSeedObserver([&](uint32_t seed) { told.push_back(seed); });
    RandomHelper::setSeed(77);
    EXPECT_EQ(RandomHelper::beginRun(), 77u);
    const uint32_t fresh1 = RandomHelper::beginRun();
    const uint32_t fresh2 = RandomHelper::beginRun();
    EXPECT_NE(fresh1, fresh2) << "a seed set once is not used again";
    RandomHelper::setRunSeedBase(5);
    // Base 5 gives 5001 and then 5002, counted from when the base was set and not from the three
    // earlier runs. The run with its own seed 9 goes between them without using up a number.
    EXPECT_EQ(RandomHelper::beginRun(), 5001u);
    RandomHelper::setSeed(9);
    EXPECT_EQ(RandomHelper::beginRun(), 9u);
    EXPECT_EQ(RandomHelper::beginRun(), 5002u);
    RandomHelper::setRunSeedBase(std::nullopt);
    RandomHelper::setRunSeedObserver(nullptr);
    EXPECT_EQ(told, (std::vector<uint32_t>{77, fresh1, fresh2, 5001, 9, 5002}));

    // A run's seed alone decides its draws, whatever was drawn before it.
    RandomHelper::setSeed(31);
    RandomHelper::beginRun();
    const int first = RandomHelper::getRandInt(1, 1000000);
    // An extra draw moves the generator on, so equal values below can only come from the new run
    // starting over.
    RandomHelper::getRandInt(1, 10);
    RandomHelper::setSeed(31);
    EXPECT_EQ(RandomHelper::beginRun(), 31u);
    EXPECT_EQ(RandomHelper::getRandInt(1, 1000000), first);
}

TEST_F(RandomHelperTest, ARideOwnStreamNeitherTakesFromNorDisturbsTheSharedDraws)
{
    auto draws = [] {
        std::vector<int> out;
        for (int i = 0; i < 20; ++i) out.push_back(RandomHelper::getRandInt(1, 1000000));
        return out;
    };
    RandomHelper::setSeed(3);
    const std::vector<int> shared = draws();
    RandomHelper::Stream own(3);
    // The first draws moved the shared generator 20 steps on, so it is set back to its start
    // before the stream is used.
    RandomHelper::setSeed(3);
    std::vector<int> inside;
    {
        // Draws come from the ride's own stream as long as this object lives, which is why it has
        // a block of its own.
        RandomHelper::UseStream use(own);
        inside = draws();
    }
    EXPECT_EQ(inside, shared) << "the stream of seed 3 draws what seed 3 draws";
    // Had the draws inside the block used the shared generator, it would stand 20 steps further
    // and this list would differ.
    EXPECT_EQ(draws(), shared) << "the shared generator was not touched meanwhile";
}

TEST_F(RandomHelperTest, AnEmptyIntegerRangeStopsTheProgram)
{
    // Equal bounds count as empty although the range is inclusive, so a caller with a single
    // possible value must not draw at all. The death test runs the call in a child process and
    // matches its error output.
    EXPECT_DEATH(RandomHelper::getRandInt(3, 3), "Assert failed: max > min");
}

}  // namespace
