#pragma once

#include "engine/platform/EventKeyboard.h"

namespace engine {

class Touch;

/// Where the view delivers the input it queued: the Director's event dispatcher, which lies above
/// the platform.
class InputSink {
public:
    virtual void dispatchTouchBegan(Touch* touch) = 0;
    virtual void dispatchTouchMoved(Touch* touch) = 0;
    virtual void dispatchTouchEnded(Touch* touch) = 0;
    virtual void dispatchTouchCancelled(Touch* touch) = 0;
    virtual void dispatchKeyEvent(EventKeyboard::KeyCode code, bool pressed) = 0;

protected:
    InputSink() = default;
    ~InputSink() = default;
    InputSink(const InputSink&) = delete;
    InputSink& operator=(const InputSink&) = delete;
};

}  // namespace engine
