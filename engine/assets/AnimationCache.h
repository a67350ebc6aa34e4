/*
 * Declares a name-to-animation map reached through getInstance(), the constructor being private;
 * lookups hand out plain pointers while the map keeps its own reference.
 */
#pragma once

#include <map>
#include <string>

namespace engine {

class Animation;

class AnimationCache {
public:
    static AnimationCache* getInstance();
    void addAnimation(Animation* animation, const std::string& name);  // retained
    Animation* getAnimation(const std::string& name) const;            // nullptr when missing
    void removeAnimation(const std::string& name);
    void removeAllAnimations();

private:
    AnimationCache() = default;
    std::map<std::string, Animation*> animations_;
};

}  // namespace engine
