#pragma once

#include "Game/RiderFeel.h"

/// Rides as well as it can: it sees each frame as it is and steers the frame's turn rate towards a
/// steady angle to the road ahead, prepares for rocks and holds through a rock's throw.
class ExpertRider : public Autopilot {
public:
    explicit ExpertRider(uint32_t seed);

    bool decide(const RideView& view) override;
    Skill skill() const override { return Skill::Expert; }

private:
    bool wants(const RideView& view) const;
    float targetAngle(const RideView& view) const;

    int startFrame_ = 20;  // when the first press comes
    rider::ControlFeel now_;
    bool rockFlight_ = false;
    float lastRock_ = -1.0f;
    int rockFlightFrames_ = 0;
};
