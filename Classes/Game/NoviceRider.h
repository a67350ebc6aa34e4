#pragma once

#include <deque>

#include "Game/RiderFeel.h"

/// A beginner, written down: it sees the screen late, its idea of the angle wanders, its presses
/// come with a spread in time and last a few frames at least.
class NoviceRider : public Autopilot {
public:
    explicit NoviceRider(uint32_t seed);

    bool decide(const RideView& view) override;
    Skill skill() const override { return Skill::Novice; }

private:
    bool wants(const RideView& late, float predictedAngle, float rate) const;

    struct Seen {
        RideView view;
        float rate = 0.0f;  // its own feel of the control's rate at that frame
    };

    std::mt19937 rng_;
    int startFrame_ = 20;  // when the first press comes
    rider::ControlFeel now_;
    std::deque<Seen> seen_;    // frames on their way to the novice's eyes, oldest first
    std::deque<float> rates_;  // its feel of the rate in the frames since the view it acts on
    int holdFrames_ = 0;
    bool launched_ = false;
    int launchHeld_ = 0;
    int launchFrames_ = 6;
    int pendingSwitch_ = -1;  // frames until an intended switch happens, -1 none
    float drift_ = 0.0f;      // degrees by which it misjudges the angle
};
