#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ranking {

/// A token bucket per name (an address, a key's hash): `perMinute` requests a minute on average,
/// up to `burst` at once. Kept in the process: each server process limits on its own.
class RateLimiter {
public:
    RateLimiter(double perMinute, double burst) : perSecond_(perMinute / 60.0), burst_(burst) {}
    /// False when `name` is over its rate; the request is then refused and costs nothing.
    bool allow(const std::string& name);

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double tokens = 0.0;
        Clock::time_point at;
    };
    static constexpr std::size_t kPruneAbove = 100000;  // names kept before full buckets are forgotten

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace ranking
