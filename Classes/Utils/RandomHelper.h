#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "engine/base/Value.h"

/// Random numbers behind the road. Draws come from one seeded generator. Every run reseeds it with
/// the run's own seed (beginRun), so the seed alone lays a run's road and rocks again; before any
/// seed it is seeded from the system's entropy.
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

    /// From now on draws come from a generator seeded with `seed`; the next run rides this seed.
    static void setSeed(uint32_t seed);
    /// Forgets the seed: the next run draws a fresh one.
    static void clearSeed();
    static std::optional<uint32_t> getSeed();
    /// True while a seed set by setSeed waits for the next run.
    static bool isSeedPending();

    /// Runs number from 1 and ride seed base * 1000 + N (as the autopilot's runs); nullopt: every
    /// run draws a fresh seed from the system's entropy.
    static void setRunSeedBase(std::optional<uint32_t> base);
    /// True when the next run would draw a fresh seed: no setSeed pending and no run seed base.
    static bool nextRunSeedIsFree();
    /// Picks the seed of a run that starts now: the one set by setSeed since the last run, else the
    /// base's next, else a fresh one. Seeds the generator with it and tells the observer.
    static uint32_t beginRun();
    /// Called with every run's seed (the launch recorder writes it down).
    static void setRunSeedObserver(std::function<void(uint32_t)> observer);
    /// 32 bits from the system's entropy source.
    static uint32_t freshSeed();

    /// A generator of its own, for a ride that must not draw from (or disturb) the shared one.
    struct Stream {
        explicit Stream(uint32_t seed) : generator(seed) {}
        std::mt19937 generator;
    };
    /// While it lives, every draw comes from `stream`.
    class UseStream {
    public:
        explicit UseStream(Stream& stream);
        ~UseStream();
        UseStream(const UseStream&) = delete;
        UseStream& operator=(const UseStream&) = delete;

    private:
        Stream* previous_;
    };

private:
    /// 32 uniformly random bits.
    static uint32_t nextUInt32();
    /// Uniform in [0, 2^31).
    static long nextLrand48();
};
