#include "Game/RiderFeel.h"

#include <cmath>

#include "Game/Object/BicycleDef.h"
#include "engine/simmath/SimMath.h"

namespace rider {

namespace {

// The control as the game applies it, which a player learns.
constexpr BicycleDef kBicycle;
constexpr float kControlStep = kBicycle.controlStep;       // rad/s per frame while held or released
constexpr float kStartVelocity = kBicycle.touchStartRate;  // rad/s at each touch before the wheelie
constexpr float kReleaseFloor = kBicycle.releaseMinRate;
constexpr float kNoReturnDeg = -kBicycle.releaseMaxTiltDeg;  // nose-up; past it a release no longer lowers the rate

}  // namespace

void ControlFeel::advance(bool press, const RideView& view)
{
    // Each touch before the wheelie restarts the rate at 1.2; holding adds 0.1 a frame; letting go
    // takes 0.1 off while the front is up.
    if (!started && press != down) rate = kStartVelocity;
    if (press) {
        rate += kControlStep;
    } else if (!view.frontOnGround && view.angleDeg < kNoReturnDeg && rate > kReleaseFloor) {
        rate -= kControlStep;
    }
    if (!view.frontOnGround && (press || down)) started = true;
    down = press;
}

int firstPressFrame(std::mt19937& rng)
{
    return 20 + static_cast<int>(rng() % 40u);
}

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

}  // namespace rider
