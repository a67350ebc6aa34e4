#pragma once

#include <string>
#include <vector>

namespace engine {
class Animate;
class Animation;
}  // namespace engine

/// Frame animations from atlas frames that are already loaded. Every animation plays one loop and
/// leaves the sprite on its last frame.
class AnimateCreator {
public:
    /// Frames named by a printf pattern with one integer, from `from` to `to` inclusive (counting
    /// down when `to` < `from`); `delay` seconds per frame. Autoreleased.
    static engine::Animation* createAnimation(const char* pattern, int from, int to, float delay);
    /// The listed frames, in order.
    static engine::Animation* createAnimation(const std::vector<std::string>& names, float delay);
    /// Plays createAnimation(pattern, from, to, delay) once.
    static engine::Animate* createAnimate(const char* pattern, int from, int to, float delay);
    static engine::Animate* createAnimate(const std::vector<std::string>& names, float delay);

    /// The pattern formatted with one integer.
    static std::string frameName(const char* pattern, int number);
};
