/*
 * Callback interface that passes touches to an owner, either as single points or as the engine's
 * touch lists, with empty bodies so an implementer overrides only what it needs.
 */
#pragma once

#include <vector>

#include "engine/base/MathTypes.h"

namespace engine {
class Event;
class Touch;
}  // namespace engine

// The values are separate bits, so left and right stay distinguishable if they are combined in a
// mask.
enum class TouchStatus : int { NoTouch = 1, TouchLeft = 2, TouchRight = 4 };

/// What the touch layer reports to its owner. Every operation does nothing by default.
class TouchDelegate {
public:
    // Virtual, so an implementer can be deleted through this base.
    virtual ~TouchDelegate() = default;
    virtual void setTouchStatus(TouchStatus) {}
    virtual void changeTouchStatus(TouchStatus) {}
    virtual void changeTouchMoved(engine::Vec2) {}
    virtual void touchBegan(engine::Vec2) {}
    virtual void touchMoved(engine::Vec2) {}
    virtual void touchEnded(engine::Vec2) {}
    virtual void touchesBegan(const std::vector<engine::Touch*>&, engine::Event*) {}
    virtual void touchesMoved(const std::vector<engine::Touch*>&, engine::Event*) {}
    virtual void touchesEnded(const std::vector<engine::Touch*>&, engine::Event*) {}
    virtual void touchesCancelled(const std::vector<engine::Touch*>&, engine::Event*) {}
};
