/*
 * Turns the speed last given to setSpeed() into a pedalling picture on the owner. An update does
 * nothing unless the owner is a CarSprite whose gas is on.
 */
#include "Game/Object/AnimateComponent.h"

#include <cmath>
#include <string>

#include "Game/Object/CarSprite.h"

namespace {
constexpr double kProgressPerSpeed = 0.05;  // pedal frames per (m/s) per frame
constexpr int kPedalFrames = 8;
}  // namespace

AnimateComponent* AnimateComponent::createComponent()
{
    AnimateComponent* component = engine::createAutoreleased<AnimateComponent>();
    if (component) component->setName("AnimateComponent");
    return component;
}

void AnimateComponent::update(float dt)
{
    owner_ = getOwner();
    auto* car = dynamic_cast<CarSprite*>(owner_);
    if (!car || !car->getIsGas()) return;
    updateSpriteFrame(getSpriteFrameIdx(dt, speed_));
}

int AnimateComponent::getSpriteFrameIdx(float /*dt*/, float speed)
{
    if (speed > 0.0f) {
        // At 10 m/s progress grows by 0.5 a call, so the picture changes every second call.
        // Progress 7.5 shows picture 8 and 8.0 wraps to 1; without forward speed the last picture
        // stays.
        progress_ = static_cast<float>(static_cast<double>(progress_) + std::fabs(speed) * kProgressPerSpeed);
        frameIndex_ = static_cast<float>(static_cast<int>(progress_) % kPedalFrames + 1);
    }
    return static_cast<int>(frameIndex_);
}

void AnimateComponent::updateSpriteFrame(int index)
{
    if (auto* sprite = dynamic_cast<engine::Sprite*>(owner_)) {
        sprite->setSpriteFrame("main_player_" + std::to_string(index) + ".png");
    }
}
