/*
 * Keeps the game's saved values in the engine's UserDefault store. The named accessors at the end
 * build a prefixed key with getKeyName and pass it to the getValue or setValue overload that
 * matches their type. Every write is flushed at once, so callers have no separate save step,
 * though many writes in a row cost a flush each. The generic overloads take the key as given, so a
 * caller using them directly must add the prefix itself.
 */
#include "Utils/PrivateUserDefault.h"

#include <cstdint>
#include <cstdio>

#include "engine/storage/UserDefault.h"

namespace {

constexpr const char* kKeyPrefix = "Rolvena";

constexpr const char* kPlayCount = "playCount";
constexpr const char* kLastViewDateMoreApps = "LastViewDateMoreApps";
constexpr const char* kSound = "Sound";
constexpr const char* kCurrentScore = "CurrentScore";
// The %d is filled with the index by the two-argument getKeyName, giving each index its own entry.
// Changing any of these names would leave values already saved under the old key unread.
constexpr const char* kNormalBestScore = "BestScore_Point_%d";
constexpr const char* kPremiumBestScore = "BestScore_Premium_Point_%d";
constexpr const char* kCurrentStage = "CurrentStageNumber";
constexpr const char* kUnlockedStage = "UnlockedStageNumber";
constexpr const char* kSelectionMode = "SelectionSceneMode";
constexpr const char* kBestPosition = "BestPosition";

engine::UserDefault* store()
{
    return engine::UserDefault::getInstance();
}

// The store's integer slot is 32 bits wide: keep the low half, two's complement.
int lowBits(long long value)
{
    // Values within the int range pass unchanged. Larger ones wrap: 4294967301, which is 2^32 + 5,
    // becomes 5, and 2147483648 becomes -2147483648.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

std::string PrivateUserDefault::getKeyName(const std::string& name)
{
    // "playCount" becomes "Rolvena_playCount".
    return std::string(kKeyPrefix) + "_" + name;
}

std::string PrivateUserDefault::getKeyName(const std::string& pattern, int index)
{
    // Measures first, then formats into a buffer with room for the terminating zero, which the
    // resize drops. "BestScore_Point_%d" with 3 ends up as "Rolvena_BestScore_Point_3".
    int length = std::snprintf(nullptr, 0, pattern.c_str(), index);
    // If formatting fails, the raw pattern serves as the name, so the key carries no index.
    if (length < 0) return getKeyName(pattern);
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(name.data(), name.size(), pattern.c_str(), index);
    name.resize(static_cast<std::size_t>(length));
    return getKeyName(name);
}

std::string PrivateUserDefault::getValue(const std::string& key, const std::string& defaultValue)
{
    return store()->getStringForKey(key, defaultValue);
}

// This overload is needed for string literals: without it a const char* would convert to bool in
// preference to std::string and pick the wrong getter. A null default counts as an empty string.
std::string PrivateUserDefault::getValue(const std::string& key, const char* defaultValue)
{
    return getValue(key, std::string(defaultValue ? defaultValue : ""));
}

bool PrivateUserDefault::getValue(const std::string& key, bool defaultValue)
{
    return store()->getBoolForKey(key, defaultValue);
}

long long PrivateUserDefault::getValue(const std::string& key, long long defaultValue)
{
    // The default goes through the same 32-bit cut as stored values, so a default beyond that
    // range comes back wrapped too.
    return static_cast<long long>(store()->getIntegerForKey(key, lowBits(defaultValue)));
}

int PrivateUserDefault::getValue(const std::string& key, int defaultValue)
{
    return store()->getIntegerForKey(key, defaultValue);
}

float PrivateUserDefault::getValue(const std::string& key, float defaultValue)
{
    return store()->getFloatForKey(key, defaultValue);
}

void PrivateUserDefault::setValue(const std::string& key, const std::string& value)
{
    store()->setStringForKey(key, value);
    store()->flush();
}

// As with the getter, this keeps a literal from being stored as a bool. Null is saved as an empty
// string.
void PrivateUserDefault::setValue(const std::string& key, const char* value)
{
    setValue(key, std::string(value ? value : ""));
}

void PrivateUserDefault::setValue(const std::string& key, bool value)
{
    store()->setBoolForKey(key, value);
    store()->flush();
}

void PrivateUserDefault::setValue(const std::string& key, long long value)
{
    // Only the low 32 bits are saved, so a score above 2147483647 does not read back as it was
    // written.
    store()->setIntegerForKey(key, lowBits(value));
    store()->flush();
}

void PrivateUserDefault::setValue(const std::string& key, int value)
{
    store()->setIntegerForKey(key, value);
    store()->flush();
}

void PrivateUserDefault::setValue(const std::string& key, float value)
{
    store()->setFloatForKey(key, value);
    store()->flush();
}

int PrivateUserDefault::getPlayCount()
{
    return getValue(getKeyName(kPlayCount), 0);
}
void PrivateUserDefault::setPlayCount(int count)
{
    setValue(getKeyName(kPlayCount), count);
}

int PrivateUserDefault::getLastViewDateMoreApps()
{
    // Reads as 0 until a date has been stored.
    return getValue(getKeyName(kLastViewDateMoreApps), 0);
}
void PrivateUserDefault::setLastViewDateMoreApps(int seconds)
{
    setValue(getKeyName(kLastViewDateMoreApps), seconds);
}

bool PrivateUserDefault::getSound()
{
    // Sound counts as on until the setting has been saved for the first time.
    return getValue(getKeyName(kSound), true);
}
void PrivateUserDefault::setSound(bool on)
{
    setValue(getKeyName(kSound), on);
}

long long PrivateUserDefault::getCurrentScore()
{
    // The LL suffix selects the long long overload; a plain 0 would select the int one.
    return getValue(getKeyName(kCurrentScore), 0LL);
}
void PrivateUserDefault::setCurrentScore(long long score)
{
    setValue(getKeyName(kCurrentScore), score);
}

long long PrivateUserDefault::getNormalBestScore(int index)
{
    // An index without a saved score reads as 0, the same as a saved score of 0.
    return getValue(getKeyName(kNormalBestScore, index), 0LL);
}
void PrivateUserDefault::setNormalBestScore(int index, long long score)
{
    setValue(getKeyName(kNormalBestScore, index), score);
}

long long PrivateUserDefault::getPremiumBestScore(int index)
{
    // Normal and premium scores use different patterns, so the same index never mixes the two.
    return getValue(getKeyName(kPremiumBestScore, index), 0LL);
}
void PrivateUserDefault::setPremiumBestScore(int index, long long score)
{
    setValue(getKeyName(kPremiumBestScore, index), score);
}

int PrivateUserDefault::getCurrentStage()
{
    return getValue(getKeyName(kCurrentStage), 0);
}
void PrivateUserDefault::setCurrentStage(int stage)
{
    setValue(getKeyName(kCurrentStage), stage);
}

int PrivateUserDefault::getUnlockedStage()
{
    return getValue(getKeyName(kUnlockedStage), 0);
}
void PrivateUserDefault::setUnlockedStage(int stage)
{
    setValue(getKeyName(kUnlockedStage), stage);
}

int PrivateUserDefault::getSelectionMode()
{
    return getValue(getKeyName(kSelectionMode), 0);
}
void PrivateUserDefault::setSelectionMode(int mode)
{
    setValue(getKeyName(kSelectionMode), mode);
}

float PrivateUserDefault::getBestPosition()
{
    // The f suffix matters: a double default would fit several overloads equally well and not
    // compile.
    return getValue(getKeyName(kBestPosition), 0.0f);
}
void PrivateUserDefault::setBestPosition(float position)
{
    setValue(getKeyName(kBestPosition), position);
}
