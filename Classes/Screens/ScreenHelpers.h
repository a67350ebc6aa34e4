#pragma once

#include <functional>

#include "engine/base/MathTypes.h"
#include "engine/platform/EventKeyboard.h"

namespace engine {
class EventListenerKeyboard;
class Node;
}  // namespace engine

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

using KeyCode = engine::EventKeyboard::KeyCode;

/// Space, Up or a gamepad's A: held, they are the finger.
bool isFingerKey(KeyCode code);
/// Escape or a gamepad's Start: pause, resume, back, quit.
bool isBackKey(KeyCode code);
/// Enter: the screen's main button.
bool isConfirmKey(KeyCode code);

/// Hands key presses to `onPress` while `node` is on the stage; a key it answers (true) goes no
/// further down. With `modal`, no key goes further down at all. Returns the listener (owned by
/// the dispatcher, removed with the node).
engine::EventListenerKeyboard* listenToKeys(engine::Node* node, std::function<bool(KeyCode)> onPress,
                                            bool modal = false);

}  // namespace screens
