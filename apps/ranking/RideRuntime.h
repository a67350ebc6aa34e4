// The game's simulation, set up in this process as a headless launch sets it up (resources,
// shapes, atlases, a null renderer), to re-ride runs and to ride the autopilot. The engine's
// singletons live here: one thread of the process rides, and only one RideRuntime exists.
#pragma once

#include <cstdint>
#include <string>

#include "Game/RunReplay.h"

namespace ranking {

class RideRuntime {
public:
    /// `resources`: the game's Resources folder; throws std::runtime_error when its shapes are missing.
    explicit RideRuntime(const std::string& resources);
    ~RideRuntime();
    RideRuntime(const RideRuntime&) = delete;
    RideRuntime& operator=(const RideRuntime&) = delete;

    struct Verdict {
        bool verified = false;
        std::string line;  // as `rolvena --verify` prints it
    };
    /// Re-rides `replay` under the game's own rules, as `rolvena --verify` does.
    Verdict verify(const RunReplay& replay);
    /// The expert (or novice) autopilot rides `seed` to its crash; its replay.
    RunReplay ride(uint32_t seed, bool novice = false);

    /// The Resources the build was made from, or ROLVENA_RESOURCES when set.
    static std::string defaultResources();

private:
    void afterRide();
    std::string writable_;
};

}  // namespace ranking
