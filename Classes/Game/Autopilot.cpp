#include "Autopilot.h"

#include <algorithm>
#include <cmath>

#include "BicycleDef.h"
#include "SimMath.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegPerRad = 180.0f / kPi;
// The control as the game applies it, which a player learns.
constexpr BicycleDef kBicycle;
constexpr float kControlStep = kBicycle.controlStep;     // rad/s per frame while held or released
constexpr float kStartVelocity = kBicycle.touchStartRate;  // rad/s at each touch before the wheelie
constexpr float kReleaseFloor = kBicycle.releaseMinRate;
constexpr float kNoReturnDeg = -kBicycle.releaseMaxTiltDeg;  // nose-up; past it a release no longer lowers the rate
constexpr float kWheelBasePt = 42.0f;

// Expert riding.
constexpr float kCruiseDeg = 28.0f;
constexpr float kMaxTargetDeg = 50.0f;
constexpr float kClearancePt = 10.0f;    // front wheel bottom above the road ahead
constexpr int kLookSamples = 6;          // road samples the expert reads ahead
constexpr float kSafetyDeg = 54.0f;      // always let go above this
constexpr float kAngleGain = 3.0f;       // wanted turn rate per radian of error, 1/s
constexpr float kMaxTurn = 1.5f;         // rad/s
constexpr float kRockPrepDeg = 45.0f;
constexpr float kRockPrepPt = 140.0f;    // start preparing this far before a rock

// Novice: a beginner, written down.
constexpr int kNoviceDelayFrames = 10;   // sees the screen this late
constexpr float kNoviceTimingSd = 3.0f;  // frames, spread of each switch
constexpr float kNoviceDriftDeg = 4.0f;  // its idea of the angle wanders this much over a second
constexpr int kNoviceMinHold = 4;        // frames a press or release lasts at least
constexpr float kNoviceCruiseDeg = 34.0f;
constexpr float kNoviceGain = 3.0f;      // its wanted turn rate per radian of error, 1/s
constexpr float kNoviceFeel = 0.8f;      // how much of its rate it expects the frame to follow
constexpr float kNoviceLaunchFrames = 6.0f;  // its first press, before its timing spread

/// A standard normal draw (Marsaglia's polar method) from the generator's raw output. The standard
/// library's distributions are not the same algorithm in every C++ library; this is.
float normalDraw(std::mt19937& rng)
{
    constexpr double kToUnit = 1.0 / 4294967296.0;  // 2^-32
    for (;;) {
        const double u = 2.0 * (static_cast<double>(rng()) * kToUnit) - 1.0;
        const double v = 2.0 * (static_cast<double>(rng()) * kToUnit) - 1.0;
        const double s = u * u + v * v;
        if (s >= 1.0 || s == 0.0) continue;
        const float ls = engine::simmath::log(static_cast<float>(s));
        return static_cast<float>(u * std::sqrt(-2.0 * static_cast<double>(ls) / s));
    }
}

}  // namespace

Autopilot::Autopilot(Skill skill, uint32_t seed) : skill_(skill), rng_(seed) {
    startFrame_ = 20 + static_cast<int>(rng_() % 40u);
    const float spread = kNoviceLaunchFrames + kNoviceTimingSd * normalDraw(rng_);
    launchFrames_ = std::max(kNoviceMinHold, static_cast<int>(std::lround(spread)));
}

void Autopilot::advance(Memory& m, bool down, const RideView& view) const {
    // The control as the player learns it: each touch before the wheelie restarts the rate
    // at 1.2; holding adds 0.1 a frame; letting go takes 0.1 off while the front is up.
    if (!m.started && down != m.down) m.rate = kStartVelocity;
    if (down) {
        m.rate += kControlStep;
    } else if (!view.frontOnGround && view.angleDeg < kNoReturnDeg && m.rate > kReleaseFloor) {
        m.rate -= kControlStep;
    }
    if (!view.frontOnGround && (down || m.down)) m.started = true;
    m.down = down;
}

float Autopilot::targetAngle(const RideView& view) const {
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

bool Autopilot::expertWants(const RideView& view, const Memory& m) const {
    if (!m.started) return view.frame >= startFrame_ && view.rearOnGround;
    if (rockFlight_) return view.angleDeg < 20.0f;
    if (view.angleDeg > kSafetyDeg) return false;
    // The finger sets how fast the frame turns, 0.1 rad/s a frame; steer that turn rate
    // towards one that closes the angle error, so it never winds up while the road holds
    // the rear wheel.
    float error = (targetAngle(view) - view.angleDeg) / kDegPerRad;
    float wanted = std::clamp(kAngleGain * error, -kMaxTurn, kMaxTurn);
    // What the road or the air adds to the turn on top of the control.
    float extra = view.rateDegPerSec / kDegPerRad - m.rate;
    if (!view.rearOnGround) wanted -= std::max(0.0f, extra);
    return m.rate < wanted;
}

bool Autopilot::decide(const RideView& view) {
    if (skill_ == Skill::Novice) return novice(view);
    // A rock that vanished right in front of the rear wheel was hit: the throw is coming.
    if (!rockFlight_ && now_.started && view.rockAheadPt < 0.0f && lastRock_ >= 0.0f && lastRock_ < 60.0f) {
        rockFlight_ = true;
        rockFlightFrames_ = 0;
    }
    if (rockFlight_ && (++rockFlightFrames_ > 90 || (rockFlightFrames_ > 10 && view.rearOnGround)))
        rockFlight_ = false;
    lastRock_ = view.rockAheadPt;
    bool down = expertWants(view, now_);
    advance(now_, down, view);
    return down;
}

bool Autopilot::noviceWants(const RideView& late, float predictedAngle, float rate) const {
    // The launch is learnt by heart: one press of about a quarter second, then ride.
    if (!launched_) return late.frame >= startFrame_ && late.rearOnGround;
    if (predictedAngle > kSafetyDeg) return false;
    float rise = 0.0f;
    for (int i = 0; i + 1 < 4; ++i)
        rise = std::max(rise, engine::simmath::atan2(late.aheadPt[i + 1] - late.aheadPt[i], RideView::kAheadStepPt) * kDegPerRad);
    float error = (kNoviceCruiseDeg + rise - predictedAngle) / kDegPerRad;
    return rate < std::clamp(kNoviceGain * error, -kMaxTurn, kMaxTurn);
}

bool Autopilot::novice(const RideView& view) {
    // Its picture of the angle wanders: a slow random walk held around zero.
    constexpr float kDt = 1.0f / 60.0f;
    drift_ += -drift_ * kDt + kNoviceDriftDeg * std::sqrt(2.0f * kDt) * normalDraw(rng_);

    seen_.push_back({view, now_.rate});
    if (static_cast<int>(seen_.size()) <= kNoviceDelayFrames) {
        rates_.push_back(now_.rate);
        advance(now_, now_.down, view);  // not seeing yet: nothing changes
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
    const bool want = noviceWants(late.view, angle, now_.rate);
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
    advance(now_, down, felt);
    rates_.push_back(now_.rate);
    while (static_cast<int>(rates_.size()) > kNoviceDelayFrames) rates_.pop_front();
    return down;
}
