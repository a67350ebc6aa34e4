// A player for the one-touch control: it sees what a player sees on the screen and only
// presses or releases. Used by headless runs and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <random>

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

class Autopilot {
public:
    enum class Skill { Expert, Novice };

    Autopilot(Skill skill, uint32_t seed);

    /// Called once per frame, before the world steps; true while the finger should be down.
    bool decide(const RideView& view);

    Skill skill() const { return skill_; }

private:
    struct Memory {  // what the player keeps from one frame to the next
        bool down = false;
        float rate = 0.0f;  // the control's angular velocity as the player feels it, rad/s
        bool started = false;
    };

    bool expertWants(const RideView& view, const Memory& m) const;
    float targetAngle(const RideView& view) const;
    void advance(Memory& m, bool down, const RideView& view) const;
    bool novice(const RideView& view);
    bool noviceWants(const RideView& late, float predictedAngle, float rate) const;

    Skill skill_;
    std::mt19937 rng_;
    int startFrame_ = 20;        // when the first press comes, once the bicycle has landed
    Memory now_;
    bool rockFlight_ = false;
    float lastRock_ = -1.0f;
    int rockFlightFrames_ = 0;
    // novice
    struct Seen {
        RideView view;
        float rate = 0.0f;  // its own feel of the control's rate at that frame
    };
    std::deque<Seen> seen_;    // frames on their way to the novice's eyes, oldest first
    std::deque<float> rates_;  // its feel of the rate in the frames since the view it acts on
    int holdFrames_ = 0;
    bool launched_ = false;
    int launchHeld_ = 0;
    int launchFrames_ = 6;
    int pendingSwitch_ = -1;   // frames until an intended switch happens, -1 none
    float drift_ = 0.0f;       // degrees by which it misjudges the angle
};
