// What every rider knows of the control, as a player learns it, and the draws that make its timing human.
#pragma once

#include <cstdint>
#include <random>

#include "Game/Autopilot.h"

namespace rider {

constexpr float kPi = 3.14159265f;
constexpr float kDegPerRad = 180.0f / kPi;
constexpr float kSafetyDeg = 54.0f;  // always let go above this
constexpr float kMaxTurn = 1.5f;     // rad/s, the fastest turn a rider asks of the frame

/// The control's state as the rider feels it, carried from one frame to the next.
struct ControlFeel {
    bool down = false;
    float rate = 0.0f;  // the control's angular velocity as the player feels it, rad/s
    bool started = false;

    /// One frame of the control with the finger `down`.
    void advance(bool down, const RideView& view);
};

/// The frame of the first press, once the bicycle has landed: 20 to 59, the generator's first draw.
int firstPressFrame(std::mt19937& rng);

/// A standard normal draw (Marsaglia's polar method) from the generator's raw output. The standard
/// library's distributions are not the same algorithm in every C++ library; this is.
float normalDraw(std::mt19937& rng);

}  // namespace rider
