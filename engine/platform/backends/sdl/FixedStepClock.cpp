#include "engine/platform/backends/sdl/FixedStepClock.h"

#include <algorithm>

namespace engine {

FixedStepClock::FixedStepClock(uint64_t ticksPerSecond, uint32_t updatesPerSecond, int maxPerAdvance)
    : ticksPerSecond_(std::max<uint64_t>(ticksPerSecond, 1)),
      updatesPerSecond_(std::max<uint32_t>(updatesPerSecond, 1)),
      maxPerAdvance_(std::max(maxPerAdvance, 1))
{
}

void FixedStepClock::reset(uint64_t now)
{
    last_ = now;
    pending_ = 0;
}

int FixedStepClock::advance(uint64_t now)
{
    if (now > last_) {
        pending_ += (now - last_) * updatesPerSecond_;
        last_ = now;
    }
    const uint64_t due = pending_ / ticksPerSecond_;
    // Keep the fraction of the next update so that the rate stays exact.
    pending_ %= ticksPerSecond_;
    const auto limit = static_cast<uint64_t>(maxPerAdvance_);
    if (due > limit) dropped_ += due - limit;
    return static_cast<int>(std::min(due, limit));
}

uint64_t FixedStepClock::ticksUntilNext(uint64_t now) const
{
    uint64_t pending = pending_;
    if (now > last_) pending += (now - last_) * updatesPerSecond_;
    if (pending >= ticksPerSecond_) return 0;
    // Round up: waking a tick early would find nothing due. A `now` before the last advance
    // counts from that advance.
    const uint64_t fromLast = (ticksPerSecond_ - pending + updatesPerSecond_ - 1) / updatesPerSecond_;
    return now < last_ ? fromLast + (last_ - now) : fromLast;
}

}  // namespace engine
