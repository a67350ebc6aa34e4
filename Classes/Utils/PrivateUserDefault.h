#pragma once

#include <string>

/// The game's records and counters in the engine's settings store. Every key carries the game's
/// prefix ("Rolvena_playCount"), and every write is flushed at once so that it survives the process
/// being killed right afterwards.
class PrivateUserDefault {
public:
    /// "Rolvena_" + name.
    static std::string getKeyName(const std::string& name);
    /// "Rolvena_" + pattern formatted with index (the pattern holds one %d).
    static std::string getKeyName(const std::string& pattern, int index);

    // Reads under a full (already prefixed) key; an absent key yields the default.
    static std::string getValue(const std::string& key, const std::string& defaultValue);
    /// Keeps a string literal default from choosing the bool overload.
    static std::string getValue(const std::string& key, const char* defaultValue);
    static bool getValue(const std::string& key, bool defaultValue);
    /// Stored in a 32-bit slot: reads the low 32 bits sign-extended.
    static long long getValue(const std::string& key, long long defaultValue);
    static int getValue(const std::string& key, int defaultValue);
    static float getValue(const std::string& key, float defaultValue);

    // Writes under a full key, then flushes the store.
    static void setValue(const std::string& key, const std::string& value);
    static void setValue(const std::string& key, const char* value);
    static void setValue(const std::string& key, bool value);
    /// Only the low 32 bits are stored.
    static void setValue(const std::string& key, long long value);
    static void setValue(const std::string& key, int value);
    static void setValue(const std::string& key, float value);

    /// Times the result screen was shown.
    static int getPlayCount();
    static void setPlayCount(int count);
    /// Seconds since 1970 when the more-apps page was last opened.
    static int getLastViewDateMoreApps();
    static void setLastViewDateMoreApps(int seconds);
    static bool getSound();
    static void setSound(bool on);
    static long long getCurrentScore();
    static void setCurrentScore(long long score);
    /// Best distances in metres of the normal mode, place 1 the best.
    static long long getNormalBestScore(int index);
    static void setNormalBestScore(int index, long long score);
    static long long getPremiumBestScore(int index);
    static void setPremiumBestScore(int index, long long score);
    static int getCurrentStage();
    static void setCurrentStage(int stage);
    static int getUnlockedStage();
    static void setUnlockedStage(int stage);
    static int getSelectionMode();
    static void setSelectionMode(int mode);
    /// World x, in points, of the bicycle where the farthest run ended.
    static float getBestPosition();
    static void setBestPosition(float position);
};
