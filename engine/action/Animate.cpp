/*
 * Turns the progress of an interval action into the index of a sprite frame. startWithTarget() may
 * save the frame on show, update() picks a frame and hands it to the sprite when the index
 * changes, and stop() puts the saved one back. A target that is not a Sprite is left alone.
 */
#include "engine/action/Animate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/assets/Animation.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {
// Progress of exactly k/frames must show frame k even after float rounding.
constexpr float kFrameEpsilon = 1e-4f;
}  // namespace

Animate* Animate::create(Animation* animation)
{
    assert(animation && "Animate::create: null animation");
    if (!animation) return nullptr;
    auto* animate = new Animate();
    animation->retain();
    animate->animation_ = animation;
    // The interval covers all loops: 4 frames of 0.1 s with 3 loops last 1.2 s.
    animate->initWithDuration(animation->getDuration() * static_cast<float>(animation->getLoops()));
    animate->autorelease();
    return animate;
}

Animate::~Animate()
{
    if (originalFrame_) originalFrame_->release();
    if (animation_) animation_->release();
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // No index equals -1, so the first update() of each run sets a frame even if the previous run
    // ended on the same one.
    lastFrameIndex_ = -1;
    // After a start without a stop() in between, the frame saved earlier is still held and must be
    // given back before the pointer is overwritten.
    if (originalFrame_) originalFrame_->release();
    originalFrame_ = nullptr;
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (sprite && animation_->getRestoreOriginalFrame() && sprite->getSpriteFrame()) {
        originalFrame_ = sprite->getSpriteFrame();
        originalFrame_->retain();
    }
}

void Animate::stop()
{
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (sprite && originalFrame_) sprite->setSpriteFrame(originalFrame_);
    if (originalFrame_) originalFrame_->release();
    originalFrame_ = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->getFrames();
    if (!sprite || frames.empty()) return;
    const int count = static_cast<int>(frames.size());
    // At t = 1 the modulo below would wrap round to frame 0, so the end of the run is pinned to
    // the last frame.
    int index = count - 1;
    if (t < 1.0f) {
        // Frames shown since the start over all loops; the one on screen is that count modulo a loop.
        const float loops = static_cast<float>(std::max(1u, animation_->getLoops()));
        // With 4 frames and 2 loops, t = 0.625 gives 0.625 * 2 * 4 = 5 frames shown, and 5 % 4
        // puts frame 1 on screen.
        const auto shown = static_cast<long>(std::floor(t * loops * static_cast<float>(count) + kFrameEpsilon));
        index = static_cast<int>(std::max(0L, shown) % count);
    }
    if (index == lastFrameIndex_) return;
    lastFrameIndex_ = index;
    sprite->setSpriteFrame(frames[index]);
}

}  // namespace engine
