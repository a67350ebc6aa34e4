#pragma once

#include "engine/base/Types.h"

/// What the screens share: the tint of a pressed button and the click every button press plays.
namespace screens {

/// Tint of a pressed button.
constexpr engine::Color3B kPressedGray{166, 166, 166};
/// Large buttons shrink to this on screens closer to square than 2:3.
constexpr float kWidePortraitButtonScale = 0.9f;

/// The button sound: "SE_Enter.mp3", no loop, pitch 1, pan 0, gain 1.
void playClick();

/// 1.0, or kWidePortraitButtonScale on wide-portrait screens.
float largeButtonScale();

}  // namespace screens
