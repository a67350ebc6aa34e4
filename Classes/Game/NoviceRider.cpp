#include "Game/NoviceRider.h"

#include <algorithm>
#include <cmath>

#include "engine/simmath/SimMath.h"

using namespace rider;

namespace {

constexpr int kNoviceDelayFrames = 10;   // sees the screen this late
constexpr float kNoviceTimingSd = 3.0f;  // frames, spread of each switch
constexpr float kNoviceDriftDeg = 4.0f;  // its idea of the angle wanders this much over a second
constexpr int kNoviceMinHold = 4;        // frames a press or release lasts at least
constexpr float kNoviceCruiseDeg = 34.0f;
constexpr float kNoviceGain = 3.0f;          // its wanted turn rate per radian of error, 1/s
constexpr float kNoviceFeel = 0.8f;          // how much of its rate it expects the frame to follow
constexpr float kNoviceLaunchFrames = 6.0f;  // its first press, before its timing spread

}  // namespace

NoviceRider::NoviceRider(uint32_t seed) : rng_(seed)
{
    startFrame_ = firstPressFrame(rng_);
    const float spread = kNoviceLaunchFrames + kNoviceTimingSd * normalDraw(rng_);
    launchFrames_ = std::max(kNoviceMinHold, static_cast<int>(std::lround(spread)));
}

bool NoviceRider::wants(const RideView& late, float predictedAngle, float rate) const
{
    // The launch is learnt by heart: one press of about a quarter second, then ride.
    if (!launched_) return late.frame >= startFrame_ && late.rearOnGround;
    if (predictedAngle > kSafetyDeg) return false;
    float rise = 0.0f;
    for (int i = 0; i + 1 < 4; ++i)
        rise = std::max(
            rise, engine::simmath::atan2(late.aheadPt[i + 1] - late.aheadPt[i], RideView::kAheadStepPt) * kDegPerRad);
    float error = (kNoviceCruiseDeg + rise - predictedAngle) / kDegPerRad;
    return rate < std::clamp(kNoviceGain * error, -kMaxTurn, kMaxTurn);
}

bool NoviceRider::decide(const RideView& view)
{
    // Its picture of the angle wanders: a slow random walk held around zero.
    constexpr float kDt = 1.0f / 60.0f;
    drift_ += -drift_ * kDt + kNoviceDriftDeg * std::sqrt(2.0f * kDt) * normalDraw(rng_);

    seen_.push_back({view, now_.rate});
    if (static_cast<int>(seen_.size()) <= kNoviceDelayFrames) {
        rates_.push_back(now_.rate);
        now_.advance(now_.down, view);  // not seeing yet: nothing changes
        return now_.down;
    }
    const Seen late = seen_.front();
    seen_.pop_front();

    // The present as it guesses it: the late motion carried on, plus what its own presses
    // changed since. It also looks a few frames ahead so that, with its spread, its switches
    // are on time on average.
    const float ahead = static_cast<float>(kNoviceDelayFrames) + kNoviceTimingSd;
    float angle = late.view.angleDeg + drift_ + late.view.rateDegPerSec * ahead * kDt;
    for (float r : rates_) angle += kNoviceFeel * (r - late.rate) * kDegPerRad * kDt;
    angle += kNoviceFeel * (now_.rate - late.rate) * kDegPerRad * kDt * kNoviceTimingSd;

    if (now_.down && !launched_ && ++launchHeld_ >= launchFrames_) {
        // The launch is learnt: by the end of that press the front wheel is up and the
        // wheelie has begun, so it no longer expects a touch to restart the rate at 1.2.
        // Waiting to see the front up would keep that wrong belief for its reaction time.
        launched_ = true;
        now_.started = true;
    }
    const bool want = wants(late.view, angle, now_.rate);
    ++holdFrames_;
    if (want == now_.down) {
        pendingSwitch_ = -1;
    } else if (pendingSwitch_ < 0) {
        float d = kNoviceTimingSd + kNoviceTimingSd * normalDraw(rng_);
        pendingSwitch_ = std::clamp(static_cast<int>(std::lround(d)), 0, 4 * static_cast<int>(kNoviceTimingSd));
    }
    bool down = now_.down;
    if (pendingSwitch_ >= 0 && pendingSwitch_-- == 0 && holdFrames_ >= kNoviceMinHold) {
        down = !down;
        holdFrames_ = 0;
        pendingSwitch_ = -1;
    } else if (pendingSwitch_ == -1 && want != now_.down) {
        pendingSwitch_ = 0;  // not held long enough yet: switch as soon as allowed
    }
    // Its feel of the rate: once the nose is up it takes the front wheel for lifted.
    RideView felt = late.view;
    if (now_.started) felt.frontOnGround = false;
    now_.advance(down, felt);
    rates_.push_back(now_.rate);
    while (static_cast<int>(rates_.size()) > kNoviceDelayFrames) rates_.pop_front();
    return down;
}
