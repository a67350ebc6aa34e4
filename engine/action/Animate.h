#pragma once

#include "engine/action/Action.h"

namespace engine {

class Animation;
class SpriteFrame;

/// Plays an animation on a Sprite target (loops x duration).
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return animation_; }

private:
    Animation* animation_ = nullptr;        // retained
    SpriteFrame* originalFrame_ = nullptr;  // retained while running
    int lastFrameIndex_ = -1;
};

}  // namespace engine
