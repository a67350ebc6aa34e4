#include "RandomHelper.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace {

struct SeededSource {
    std::optional<uint32_t> seed;
    std::mt19937 generator;
};

SeededSource& source()
{
    static SeededSource s;
    return s;
}

[[noreturn]] void failRandInt()
{
    std::fprintf(stderr, "Assert failed: %s\n%s:%s\n", "max > min", "Classes/Utils/RandomHelper",
                 "static int RandomHelper::getRandInt(int, int)");
    std::abort();
}

}  // namespace

void RandomHelper::setSeed(uint32_t seed)
{
    source().seed = seed;
    source().generator.seed(seed);
}

void RandomHelper::clearSeed() { source().seed.reset(); }

std::optional<uint32_t> RandomHelper::getSeed() { return source().seed; }

uint32_t RandomHelper::nextUInt32()
{
    if (source().seed) return static_cast<uint32_t>(source().generator());
    return arc4random();
}

long RandomHelper::nextLrand48()
{
    if (source().seed) return static_cast<long>(source().generator() >> 1);
    return lrand48();
}

int RandomHelper::getRandInt(int min, int max)
{
    if (!(max > min)) failRandInt();
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    return static_cast<int>(static_cast<uint32_t>(min) + nextUInt32() % span);
}

float RandomHelper::getRandomFloat(float min, float max)
{
    const double r = static_cast<double>(nextLrand48());
    return min + static_cast<float>(r / (2147483648.0 / static_cast<double>(max - min)));
}

bool RandomHelper::coinToss() { return (nextUInt32() & 1u) == 0u; }

int RandomHelper::getRandomByWeight(const int* weights, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += static_cast<uint32_t>(weights[i]);
    if (sum == 0) return 0;
    uint32_t remaining = nextUInt32() % sum;
    for (int i = 0; i < count; ++i) {
        const uint32_t weight = static_cast<uint32_t>(weights[i]);
        if (remaining < weight) return i;
        remaining -= weight;
    }
    return 0;
}

void RandomHelper::randomizedArray(engine::ValueVector& list)
{
    for (std::size_t n = list.size(); n >= 2; --n) {
        const std::size_t j = nextUInt32() % n;
        std::swap(list[n - 1], list[j]);
    }
}
