/*
 * Turns frame names into playable animations. A printf pattern and a number range become a list of
 * names, the list becomes an Animation through the SpriteFrameCache, and the createAnimate
 * overloads wrap that in an Animate action. The atlas has to be loaded first, because names are
 * looked up at creation time and unknown ones leave no gap.
 */
#include "Utils/AnimateCreator.h"

#include <cstdio>

#include "engine/action/Animate.h"
#include "engine/assets/Animation.h"
#include "engine/assets/SpriteFrameCache.h"

std::string AnimateCreator::frameName(const char* pattern, int number)
{
    if (!pattern) return {};
    // The first pass only measures, without the terminating zero: "a%d" with 12 gives 3, so the
    // buffer takes 4 characters and is cut back to 3 afterwards.
    int length = std::snprintf(nullptr, 0, pattern, number);
    if (length < 0) return {};
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(name.data(), name.size(), pattern, number);
    name.resize(static_cast<std::size_t>(length));
    return name;
}

engine::Animation* AnimateCreator::createAnimation(const char* pattern, int from, int to, float delay)
{
    std::vector<std::string> names;
    int step = to < from ? -1 : 1;
    // The end test sits after the push, so `to` itself is included and from == to still yields one
    // frame; 3 to 1 gives 3, 2, 1.
    for (int number = from;; number += step) {
        names.push_back(frameName(pattern, number));
        if (number == to) break;
    }
    return createAnimation(names, delay);
}

engine::Animation* AnimateCreator::createAnimation(const std::vector<std::string>& names, float delay)
{
    engine::Animation* animation = engine::Animation::create();
    // A missing frame is a fault of the resource set; the cache has logged it, so it is left out.
    for (const std::string& name : names) {
        if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
            animation->addSpriteFrame(frame);
        }
    }
    animation->setDelayPerUnit(delay);
    animation->setLoops(1);
    animation->setRestoreOriginalFrame(false);
    return animation;
}

engine::Animate* AnimateCreator::createAnimate(const char* pattern, int from, int to, float delay)
{
    return engine::Animate::create(createAnimation(pattern, from, to, delay));
}

engine::Animate* AnimateCreator::createAnimate(const std::vector<std::string>& names, float delay)
{
    return engine::Animate::create(createAnimation(names, delay));
}
