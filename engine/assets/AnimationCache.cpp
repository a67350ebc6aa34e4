/*
 * Shares animations by name across the process, with one reference held per entry. Adding under a
 * used name replaces the entry, and removing gives the reference back.
 */
#include "engine/assets/AnimationCache.h"

#include "engine/assets/Animation.h"

namespace engine {

AnimationCache* AnimationCache::getInstance()
{
    // Never destroyed, so the animations stay reachable until the process ends.
    static AnimationCache* instance = new AnimationCache();
    return instance;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name)
{
    if (animation == nullptr) return;
    // Retained before the old entry is released: adding the same animation again under its name
    // must not drop its count to zero in between.
    animation->retain();
    auto [slot, inserted] = animations_.try_emplace(name, animation);
    if (!inserted) {
        slot->second->release();
        slot->second = animation;
    }
}

Animation* AnimationCache::getAnimation(const std::string& name) const
{
    const auto found = animations_.find(name);
    // The pointer is borrowed; a caller that needs it beyond the entry's removal must retain it.
    return found == animations_.end() ? nullptr : found->second;
}

void AnimationCache::removeAnimation(const std::string& name)
{
    const auto found = animations_.find(name);
    if (found == animations_.end()) return;
    Animation* animation = found->second;
    animations_.erase(found);
    animation->release();
}

void AnimationCache::removeAllAnimations()
{
    std::map<std::string, Animation*> animations;
    // The map is emptied first, so it holds no entry whose reference is already given back.
    animations.swap(animations_);
    for (auto& entry : animations) entry.second->release();
}

}  // namespace engine
