#pragma once

#include <cstddef>
#include <string>

#include "Game/RunReplay.h"

class GameWorld;

/// Re-rides a run replay in a world of its own, one simulation step at a time: the touches of a
/// step reach the world before it steps, as the touch layer delivers them in play. Needs the shape
/// files and atlases loaded (the app's launch does it).
class ReplayRider {
public:
    explicit ReplayRider(const RunReplay& replay);
    ~ReplayRider();
    ReplayRider(const ReplayRider&) = delete;
    ReplayRider& operator=(const ReplayRider&) = delete;

    /// False when the world could not be built.
    bool isValid() const { return world_ != nullptr; }
    void step();
    bool hasCrashed() const;
    GameWorld* getWorld() const { return world_; }
    /// Steps until the crash, or until well past the step the replay ended at (getStepLimit).
    void rideToEnd();
    uint64_t getStepLimit() const;

    struct Verdict {
        bool verified = false;
        /// "verified: D m in F frames (REASON)", else what differs.
        std::string line;
    };
    /// Rides `replay` to its end and compares distance, frames and crash rule with what it stored.
    static Verdict verify(const RunReplay& replay);

private:
    RunReplay replay_;
    GameWorld* world_ = nullptr;  // retained
    std::size_t nextTouch_ = 0;
};
