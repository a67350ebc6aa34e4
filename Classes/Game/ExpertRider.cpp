#include "Game/ExpertRider.h"

#include <algorithm>

#include "engine/simmath/SimMath.h"

using namespace rider;

namespace {

constexpr float kWheelBasePt = 42.0f;
constexpr float kCruiseDeg = 28.0f;
constexpr float kMaxTargetDeg = 50.0f;
constexpr float kClearancePt = 10.0f;  // front wheel bottom above the road ahead
constexpr int kLookSamples = 6;        // road samples the expert reads ahead
constexpr float kAngleGain = 3.0f;     // wanted turn rate per radian of error, 1/s
constexpr float kRockPrepDeg = 45.0f;
constexpr float kRockPrepPt = 140.0f;  // start preparing this far before a rock

}  // namespace

ExpertRider::ExpertRider(uint32_t seed)
{
    std::mt19937 rng(seed);
    startFrame_ = firstPressFrame(rng);
}

float ExpertRider::targetAngle(const RideView& view) const
{
    // Ride at a steady angle to the road, not to the horizon: on a rise the front wheel,
    // a wheelbase ahead, stands that much closer to the road. The next few hundred points
    // matter, since turning the frame takes a few tenths of a second.
    float rise = -90.0f;
    float lift = 0.0f;
    for (int i = 0; i + 1 < kLookSamples; ++i) {
        float dh = view.aheadPt[i + 1] - view.aheadPt[i];
        rise = std::max(rise, engine::simmath::atan2(dh, RideView::kAheadStepPt) * kDegPerRad);
        // the front wheel must also clear the road a wheelbase past each point
        int k = std::min(i + 1, RideView::kAheadCount - 1);
        float need = (view.aheadPt[k] - view.aheadPt[i] + kClearancePt) / kWheelBasePt;
        lift = std::max(lift, engine::simmath::asin(std::clamp(need, -1.0f, 1.0f)) * kDegPerRad);
    }
    float target = std::max(kCruiseDeg + std::max(0.0f, rise), lift);
    if (view.rockAheadPt >= 0.0f && view.rockAheadPt < kRockPrepPt) target = std::max(target, kRockPrepDeg);
    return std::min(target, kMaxTargetDeg);
}

bool ExpertRider::wants(const RideView& view) const
{
    if (!now_.started) return view.frame >= startFrame_ && view.rearOnGround;
    if (rockFlight_) return view.angleDeg < 20.0f;
    if (view.angleDeg > kSafetyDeg) return false;
    // The finger sets how fast the frame turns, 0.1 rad/s a frame; steer that turn rate
    // towards one that closes the angle error, so it never winds up while the road holds
    // the rear wheel.
    float error = (targetAngle(view) - view.angleDeg) / kDegPerRad;
    float wanted = std::clamp(kAngleGain * error, -kMaxTurn, kMaxTurn);
    // What the road or the air adds to the turn on top of the control.
    float extra = view.rateDegPerSec / kDegPerRad - now_.rate;
    if (!view.rearOnGround) wanted -= std::max(0.0f, extra);
    return now_.rate < wanted;
}

bool ExpertRider::decide(const RideView& view)
{
    // A rock that vanished right in front of the rear wheel was hit: the throw is coming.
    if (!rockFlight_ && now_.started && view.rockAheadPt < 0.0f && lastRock_ >= 0.0f && lastRock_ < 60.0f) {
        rockFlight_ = true;
        rockFlightFrames_ = 0;
    }
    if (rockFlight_ && (++rockFlightFrames_ > 90 || (rockFlightFrames_ > 10 && view.rearOnGround))) rockFlight_ = false;
    lastRock_ = view.rockAheadPt;
    bool down = wants(view);
    now_.advance(down, view);
    return down;
}
