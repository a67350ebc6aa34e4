/*
 * Draws come from one process-wide Mersenne Twister, or from a ride's own generator while a
 * UseStream is alive. beginRun settles a run's seed, reseeds the shared generator with it and
 * reports it, so the same draws in the same order repeat for the same seed. It must therefore come
 * before the run's first draw.
 */
#include "Utils/RandomHelper.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Keeps the seeds of neighbouring bases apart for a thousand runs: base 7 gives 7001 to 8000, base
// 8 starts at 8001.
constexpr uint32_t kRunsPerBase = 1000;

struct SharedSource {
    std::optional<uint32_t> seed;
    bool seedPending = false;  // set by setSeed, taken by the next run
    std::optional<uint32_t> runBase;
    uint32_t runsBegun = 0;
    std::function<void(uint32_t)> observer;
    RandomHelper::Stream stream{RandomHelper::freshSeed()};
    RandomHelper::Stream* active = nullptr;  // a ride's own stream, else the shared one
};

SharedSource& source()
{
    // Built on first use, so a draw made during another file's static initialisation still finds
    // it ready.
    static SharedSource s;
    return s;
}

std::mt19937& generator()
{
    SharedSource& s = source();
    return s.active ? s.active->generator : s.stream.generator;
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
    source().seedPending = true;
    source().stream.generator.seed(seed);
}

void RandomHelper::clearSeed()
{
    source().seed.reset();
    source().seedPending = false;
}

std::optional<uint32_t> RandomHelper::getSeed()
{
    return source().seed;
}

bool RandomHelper::isSeedPending()
{
    return source().seedPending && source().seed.has_value();
}

void RandomHelper::setRunSeedBase(std::optional<uint32_t> base)
{
    source().runBase = base;
    source().runsBegun = 0;
}

bool RandomHelper::nextRunSeedIsFree()
{
    const SharedSource& s = source();
    return !(s.seedPending && s.seed) && !s.runBase;
}

uint32_t RandomHelper::beginRun()
{
    SharedSource& s = source();
    uint32_t seed = 0;
    // A seed set by hand wins over the base and uses up none of the base's numbers, since
    // runsBegun only grows in the next branch.
    if (s.seedPending && s.seed) {
        seed = *s.seed;
    } else if (s.runBase) {
        seed = *s.runBase * kRunsPerBase + ++s.runsBegun;
    } else {
        seed = freshSeed();
    }
    setSeed(seed);
    // setSeed has just raised this flag again; left up, the next run would repeat this seed.
    s.seedPending = false;
    if (s.observer) s.observer(seed);
    return seed;
}

void RandomHelper::setRunSeedObserver(std::function<void(uint32_t)> observer)
{
    source().observer = std::move(observer);
}

uint32_t RandomHelper::freshSeed()
{
    std::random_device entropy;
    return static_cast<uint32_t>(entropy());
}

// Remembers the stream in force before, so nested scopes unwind in reverse order. The given stream
// is not copied and must outlive this object.
RandomHelper::UseStream::UseStream(Stream& stream) : previous_(source().active)
{
    source().active = &stream;
}

RandomHelper::UseStream::~UseStream()
{
    source().active = previous_;
}

uint32_t RandomHelper::nextUInt32()
{
    return static_cast<uint32_t>(generator()());
}

long RandomHelper::nextLrand48()
{
    return static_cast<long>(generator()() >> 1);
}

int RandomHelper::getRandInt(int min, int max)
{
    if (!(max > min)) failRandInt();
    // Unsigned arithmetic keeps a negative min from overflowing: for -2 to 3 the span is 6, and a
    // draw of 10 gives 10 % 6 = 4, hence 2.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    return static_cast<int>(static_cast<uint32_t>(min) + nextUInt32() % span);
}

float RandomHelper::getRandomFloat(float min, float max)
{
    const double r = static_cast<double>(nextLrand48());
    // For 2 to 6 the divisor is 2^29, so a draw of 2^30 adds 2 and gives 4.
    return min + static_cast<float>(r / (2147483648.0 / static_cast<double>(max - min)));
}

bool RandomHelper::coinToss()
{
    return (nextUInt32() & 1u) == 0u;
}

int RandomHelper::getRandomByWeight(const int* weights, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += static_cast<uint32_t>(weights[i]);
    if (sum == 0) return 0;
    // With weights 2, 3, 5 the draw is 0 to 9; a 4 passes the first weight, leaves 2, and falls
    // under the second, giving index 1.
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
        // j may equal n - 1, which leaves the element in place; without that case the orders would
        // not be equally likely.
        const std::size_t j = nextUInt32() % n;
        std::swap(list[n - 1], list[j]);
    }
}
