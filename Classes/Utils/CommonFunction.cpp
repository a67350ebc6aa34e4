/*
 * Gives the screens one place to call for small jobs. The time, angle and frame-swapping helpers
 * do their work here, while the rest pass their arguments on to AnimateCreator, GameViewHelper,
 * RandomHelper, SoundManager or the audio engine. The class keeps no state of its own, so results
 * depend on the arguments and on whatever those helpers hold.
 */
#include "Utils/CommonFunction.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Utils/AnimateCreator.h"
#include "Utils/GameViewHelper.h"
#include "Utils/RandomHelper.h"
#include "Utils/SoundManager.h"
#include "engine/action/Animate.h"
#include "engine/assets/Animation.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/scene/MenuItem.h"

namespace {

constexpr int kReleaseYear = 2013;
constexpr int kReleaseMonth = 9;  // September
constexpr int kReleaseDay = 9;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kFrameNameDelay = 1.0f / 60.0f;  // seconds: the one frame of setNodeFrameName

}  // namespace

long CommonFunction::getEntryReleaseDate()
{
    // std::tm counts years from 1900 and months from 0, so the constants become 113 and 8. The
    // zeroed hour, minute and second fields make it midnight.
    std::tm date{};
    date.tm_year = kReleaseYear - 1900;
    date.tm_mon = kReleaseMonth - 1;
    date.tm_mday = kReleaseDay;
    date.tm_isdst = -1;  // daylight saving is the system's business
    // mktime reads the fields as local time, so the result differs between time zones.
    return static_cast<long>(std::mktime(&date));
}

std::string CommonFunction::getFormatTimerString(float seconds)
{
    int whole = static_cast<int>(seconds);
    // Scaling before truncating keeps the two digits after the point: 9.876 gives 987, and 987 %
    // 100 is 87, so the text is "09:87". Seconds are not split into minutes, so 75.5 gives
    // "75:50".
    int hundredths = static_cast<int>(seconds * 100.0f) % 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", whole, hundredths);
    return text;
}

float CommonFunction::getAngle(const engine::Vec2& from, const engine::Vec2& to)
{
    engine::Vec2 d = to - from;
    // The arguments are x first, then y, the reverse of the usual atan2 order; this puts zero on
    // the upward axis and makes angles grow clockwise. A difference of (1, 0) gives 90, (-1, 0)
    // gives -90 and (0, -1) gives 180. Two equal points give 0.
    return std::atan2(d.x, d.y) * kDegreesPerRadian;
}

void CommonFunction::setNodeFrameName(engine::Node* node, const char* frameName)
{
    if (!node || !frameName) return;
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) return;
    engine::Animation* animation = engine::Animation::createWithSpriteFrames({frame}, kFrameNameDelay, 1);
    // Without this the node could go back to its earlier frame as soon as the single frame had
    // been shown, undoing the swap.
    animation->setRestoreOriginalFrame(false);
    node->runAction(engine::Animate::create(animation));
}

void CommonFunction::setNodeFrameName(engine::MenuItemSprite* item, const char* frameName)
{
    if (!item) return;
    // An item may lack some of its images; the node overload ignores a null one, so no checks are
    // needed here. Each image runs its own action.
    setNodeFrameName(item->getNormalImage(), frameName);
    setNodeFrameName(item->getSelectedImage(), frameName);
    setNodeFrameName(item->getDisabledImage(), frameName);
}

engine::Size CommonFunction::getBGScaleRate()
{
    // Only the type changes: the x rate becomes the width and the y rate the height.
    engine::Vec2 rate = GameViewHelper::getBGScaleRate();
    return engine::Size(rate.x, rate.y);
}

float CommonFunction::getAdHeight()
{
    return GameViewHelper::getAdHeight();
}

bool CommonFunction::isOrientationPortrait()
{
    return GameViewHelper::isOrientationPortrait();
}

engine::Animation* CommonFunction::createAnimation(const char* pattern, int from, int to, float delay)
{
    return AnimateCreator::createAnimation(pattern, from, to, delay);
}

engine::Animation* CommonFunction::createAnimation(const std::vector<std::string>& names, float delay)
{
    return AnimateCreator::createAnimation(names, delay);
}

engine::Animate* CommonFunction::createAnimate(const char* pattern, int from, int to, float delay)
{
    return AnimateCreator::createAnimate(pattern, from, to, delay);
}

engine::Animate* CommonFunction::createAnimate(const std::vector<std::string>& names, float delay)
{
    return AnimateCreator::createAnimate(names, delay);
}

int CommonFunction::getRandInt(int min, int max)
{
    return RandomHelper::getRandInt(min, max);
}

bool CommonFunction::coinToss()
{
    return RandomHelper::coinToss();
}

int CommonFunction::getRandomByWeight(int* weights, int count)
{
    return RandomHelper::getRandomByWeight(weights, count);
}

void CommonFunction::randomizedArray(engine::ValueVector& list)
{
    RandomHelper::randomizedArray(list);
}

int CommonFunction::myEffectPlayWithFile(const char* file)
{
    // The short form plays the effect without looping.
    return myEffectPlayWithFile(file, false);
}

int CommonFunction::myEffectPlayWithFile(const char* file, bool loop)
{
    return SoundManager::getInstance()->playSound(file, loop, 1.0f, 0.0f, 1.0f);
}

void CommonFunction::myEffectSetVolume(float volume)
{
    engine::AudioEngine::getInstance()->setEffectsVolume(volume);
}

void CommonFunction::stopEffect(unsigned int soundId)
{
    engine::AudioEngine::getInstance()->stopEffect(soundId);
}

void CommonFunction::myBackgroundMusicPlayWithFile(const char* file)
{
    SoundManager::getInstance()->playBackgroundMusic(file);
}

void CommonFunction::myBackgroundMusicPlayWithFile(const char* file, bool loop)
{
    SoundManager::getInstance()->playBackgroundMusic(file, loop);
}

void CommonFunction::myBackgroundMusicSetVolume(float volume)
{
    engine::AudioEngine::getInstance()->setBackgroundMusicVolume(volume);
}

void CommonFunction::stopBackPlayMusic()
{
    engine::AudioEngine::getInstance()->stopBackgroundMusic(false);
}

void CommonFunction::stopAllMyEffects()
{
    engine::AudioEngine::getInstance()->stopAllEffects();
}
