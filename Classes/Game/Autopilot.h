// A player for the one-touch control: it sees what a player sees on the screen and only
// presses or releases. Used by headless runs and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

/// What a player can see in one frame.
struct RideView {
    static constexpr int kAheadCount = 8;
    static constexpr float kAheadStepPt = 32.0f;  // heights at 0, 32, 64 ... 224 points ahead

    int frame = 0;
    float angleDeg = 0.0f;       // nose-up positive
    float rateDegPerSec = 0.0f;  // nose-up positive
    float speed = 0.0f;          // metres per second, forward positive
    bool frontOnGround = true;
    bool rearOnGround = true;
    /// Road surface ahead of the rear wheel, in points, relative to the surface under it.
    std::array<float, kAheadCount> aheadPt{};
    /// Horizontal distance from the rear wheel to the next rock ahead; negative when none.
    float rockAheadPt = -1.0f;
};

/// One rider: ExpertRider rides as well as it can, NoviceRider as a beginner does.
class Autopilot {
public:
    enum class Skill { Expert, Novice };

    /// The rider of `skill`, whose own random draws start from `seed`.
    static std::unique_ptr<Autopilot> create(Skill skill, uint32_t seed);
    virtual ~Autopilot() = default;

    /// Called once per frame, before the world steps; true while the finger should be down.
    virtual bool decide(const RideView& view) = 0;
    virtual Skill skill() const = 0;
};
