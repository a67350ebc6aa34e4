/*
 * Refills a name's bucket only when that name asks, from the time since its last request, then
 * takes one token if a whole one is there. One mutex guards all buckets.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace ranking {

bool RateLimiter::allow(const std::string& name)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (buckets_.size() > kPruneAbove) {
        // A full bucket is the same as a forgotten one.
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double refilled =
                it->second.tokens + std::chrono::duration<double>(now - it->second.at).count() * perSecond_;
            it = refilled >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, added] = buckets_.try_emplace(name, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!added) {
        // At 30 a minute, 0.4 tokens and 2 seconds make 1.4: allowed, 0.4 left. A refusal keeps
        // its fraction too.
        bucket.tokens =
            std::min(burst_, bucket.tokens + std::chrono::duration<double>(now - bucket.at).count() * perSecond_);
        bucket.at = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

}  // namespace ranking
