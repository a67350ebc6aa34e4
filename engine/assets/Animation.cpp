/*
 * Builds frame lists that hold one reference to each entry until the list is destroyed. Both
 * factories return autoreleased objects, so a caller that keeps one must retain it.
 */
#include "engine/assets/Animation.h"

#include "engine/assets/SpriteFrame.h"

namespace engine {

Animation* Animation::create()
{
    auto* animation = new Animation();
    animation->autorelease();
    return animation;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops)
{
    Animation* animation = create();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    animation->delayPerUnit_ = delayPerUnit;
    animation->loops_ = loops;
    return animation;
}

Animation::~Animation()
{
    for (SpriteFrame* frame : frames_) frame->release();
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    // Null entries are dropped, so they add nothing to getDuration(). A frame added twice is
    // retained twice.
    if (!frame) return;
    frame->retain();
    frames_.push_back(frame);
}

}  // namespace engine
