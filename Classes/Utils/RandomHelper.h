#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/Value.h"

/// Random numbers behind the road. By default they come from the system's generators
/// (arc4random for integers, lrand48 for floats); a seed swaps in a seeded generator with the
/// same ranges, for tests and reproducible runs.
class RandomHelper {
public:
    /// Uniform integer in [min, max]; max must be greater than min.
    static int getRandInt(int min, int max);
    /// Uniform float in [min, max).
    static float getRandomFloat(float min, float max);
    static bool coinToss();
    /// Index chosen with probability proportional to its weight; the sum must be positive.
    static int getRandomByWeight(const int* weights, int count);
    /// Shuffles in place, from the last position down.
    static void randomizedArray(engine::ValueVector& list);

    /// From now on draws come from a generator seeded with `seed`.
    static void setSeed(uint32_t seed);
    /// Back to the system's generators.
    static void clearSeed();
    static std::optional<uint32_t> getSeed();

private:
    /// 32 uniformly random bits.
    static uint32_t nextUInt32();
    /// Uniform in [0, 2^31).
    static long nextLrand48();
};
