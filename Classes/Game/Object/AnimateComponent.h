#pragma once

#include "engine/scene/Component.h"

/// Flips the rider's pedalling frames while the bicycle is driven, faster with speed.
class AnimateComponent : public engine::Component {
public:
    static AnimateComponent* createComponent();
    void update(float dt) override;
    void setSpeed(float speed) { speed_ = speed; }
    float getSpeed() const { return speed_; }
    float getProgress() const { return progress_; }
    /// Advances the pedalling by the speed and returns the frame to show, 1 to 8.
    int getSpriteFrameIdx(float dt, float speed);
    void updateSpriteFrame(int index);

private:
    AnimateComponent() = default;
    friend struct engine::AutoreleasedAccess;
    engine::Node* owner_ = nullptr;
    float progress_ = 0.0f;
    float speed_ = 0.0f;
    float frameIndex_ = 1.0f;
};
