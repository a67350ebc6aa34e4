#pragma once

#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Value.h"

namespace engine {
class Animate;
class Animation;
class MenuItemSprite;
class Node;
}  // namespace engine

/// Small shortcuts shared by the screens: text and time helpers, showing an atlas frame on a
/// node, and forwards to the animation, random, screen and sound helpers.
class CommonFunction {
public:
    /// 9 September 2013 00:00:00 local time, seconds since 1970.
    static long getEntryReleaseDate();
    /// "SS:HH": whole seconds and hundredths, both truncated.
    static std::string getFormatTimerString(float seconds);
    /// Degrees from `from` to `to`: 0 straight up, 90 to the right.
    static float getAngle(const engine::Vec2& from, const engine::Vec2& to);

    /// Makes a sprite node show the named atlas frame (through a one-frame animation, so it takes
    /// effect on the node's next action step). Does nothing for a missing node, name or frame.
    static void setNodeFrameName(engine::Node* node, const char* frameName);
    /// The same on the item's normal, selected and disabled images.
    static void setNodeFrameName(engine::MenuItemSprite* item, const char* frameName);

    static engine::Size getBGScaleRate();
    static float getAdHeight();
    static bool isOrientationPortrait();

    static engine::Animation* createAnimation(const char* pattern, int from, int to, float delay);
    static engine::Animation* createAnimation(const std::vector<std::string>& names, float delay);
    static engine::Animate* createAnimate(const char* pattern, int from, int to, float delay);
    static engine::Animate* createAnimate(const std::vector<std::string>& names, float delay);

    static int getRandInt(int min, int max);
    static bool coinToss();
    static int getRandomByWeight(int* weights, int count);
    static void randomizedArray(engine::ValueVector& list);

    // Sound shortcuts: the play functions go through SoundManager (and its mute switch), the others
    // talk to the audio engine directly.
    static int myEffectPlayWithFile(const char* file);
    static int myEffectPlayWithFile(const char* file, bool loop);
    static void myEffectSetVolume(float volume);
    static void stopEffect(unsigned int soundId);
    static void myBackgroundMusicPlayWithFile(const char* file);
    static void myBackgroundMusicPlayWithFile(const char* file, bool loop);
    static void myBackgroundMusicSetVolume(float volume);
    static void stopBackPlayMusic();
    static void stopAllMyEffects();
};
