#pragma once

#include "engine/platform/Touch.h"

namespace engine {

/// A key or gamepad button went down or up. Backends translate their own codes into these; keys
/// the game has no use for are not reported.
class EventKeyboard : public Event {
public:
    enum class KeyCode {
        Space,
        UpArrow,
        Escape,
        Enter,
        GamepadA,
        GamepadStart,
    };
    EventKeyboard(KeyCode code, bool pressed) : Event(Type::Keyboard), code_(code), pressed_(pressed) {}
    KeyCode getKeyCode() const { return code_; }
    bool isPressed() const { return pressed_; }

private:
    KeyCode code_;
    bool pressed_;
};

}  // namespace engine
