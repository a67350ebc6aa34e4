#pragma once

/// The bicycle's tuning in one place: its wheels, suspension and motor, which CarSprite builds, and
/// the rates at which the finger turns the frame, which GameWorld applies (and the autopilot expects).
/// The defaults are the game's; the frame-and-rider body comes from its shape file.
struct BicycleDef {
    // Wheels: a circle body each on a sprung wheel joint to the frame.
    float suspensionHz = 10.0f;      // the wheel joints' spring frequency
    float suspensionDamping = 0.7f;  // its damping ratio
    float motorMaxTorque = 3.0f;     // N m, each wheel joint's motor
    float wheelRadius = 0.4296875f;  // m at scale 1 (13.75 points)
    float wheelDensity = 10.0f;      // kg/m^2
    float wheelFriction = 0.85f;
    float rearGravityScale = 5.0f;  // pulls the tail down once the rear wheel leaves the road
    float gasSpeed = 30.0f;         // rad/s, rear wheel while driving
    float releaseDamping = 6.5f;    // both wheels' angular damping once the finger lets go

    // Control: the frame's angular velocity as the finger sets it, rad/s counter-clockwise.
    float touchStartRate = 1.2f;       // set by each touch before the wheelie
    float controlStep = 0.1f;          // per frame: added while held, taken off while released
    float releaseMinRate = -2.0f;      // releasing lowers the rate no further
    float releaseMaxTiltDeg = -60.0f;  // rotation beyond which releasing no longer lowers the rate
};
