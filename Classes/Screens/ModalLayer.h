#pragma once

#include "engine/platform/EventKeyboard.h"
#include "engine/scene/Layer.h"

namespace engine {
class Ref;
}

/// A layer that takes every touch while it is on the stage, so nothing underneath hears it,
/// and that can close itself.
class ModalLayer : public engine::Layer {
public:
    void onEnter() override;
    void onExit() override;

    /// Removes the layer from its parent with cleanup.
    virtual void menuCloseCallBack(engine::Ref* sender);

    /// A key pressed while the layer is up; no key goes past it either way.
    virtual void onKeyPressed(engine::EventKeyboard::KeyCode) {}

protected:
    ModalLayer() = default;
};
