#pragma once

#include <cstdint>

namespace engine {

/// Turns a real-time counter into a whole number of fixed-length updates, with no drift: over any
/// span of time exactly `updatesPerSecond` updates per second fall due. After a stall the backlog
/// beyond `maxPerAdvance` updates is dropped, so a slow frame does not make the next ones slower.
class FixedStepClock {
public:
    FixedStepClock(uint64_t ticksPerSecond, uint32_t updatesPerSecond, int maxPerAdvance);

    /// Starts counting from `now`, forgetting any backlog (after a pause of the loop).
    void reset(uint64_t now);
    /// The updates due at `now`, at most maxPerAdvance.
    int advance(uint64_t now);
    /// Ticks from `now` until the next update falls due (0 when one is due already).
    uint64_t ticksUntilNext(uint64_t now) const;
    uint64_t getDroppedUpdates() const { return dropped_; }

private:
    uint64_t ticksPerSecond_;
    uint32_t updatesPerSecond_;
    int maxPerAdvance_;
    uint64_t last_ = 0;
    // Elapsed ticks times updatesPerSecond not yet turned into updates: one update per ticksPerSecond.
    uint64_t pending_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace engine
