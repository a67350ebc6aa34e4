#pragma once

#include <string>
#include <unordered_map>

/// The single way the game plays effects and music. Sits in front of the engine's audio engine and
/// adds mute switches for effects and music (requests are dropped while muted), a vibration switch,
/// and a table of the sound id last started for each effect file so that an effect can be stopped
/// by name. The switches persist in the settings store under "sound_state", "music_state" and
/// "vibrate_state" (true: that channel is off).
class SoundManager {
public:
    using PlayingSounds = std::unordered_multimap<std::string, int>;

    /// Created on first use, reading the switches from the store.
    static SoundManager* getInstance();
    /// Deletes the instance; the next getInstance builds a fresh one from the store.
    static void destroyInstance();
    virtual ~SoundManager() = default;

    /// Returns the sound id, or 0 while effects are muted.
    int playSound(const char* file, bool loop, float pitch, float pan, float gain);
    /// Stops the effect last started under this name and forgets the name.
    void stopSound(const char* file);
    /// Stops this id and forgets every record of it.
    void stopSound(int soundId);
    void pauseAllSound();
    void resumeAllSound();
    /// Stops every effect; the records stay.
    void stopAllSound();
    void preLoadSound(const char* file);
    void setSoundVolume(float volume);

    void preLoadBackgroundMusic(const char* file);
    /// Loops.
    void playBackgroundMusic(const char* file);
    void playBackgroundMusic(const char* file, bool loop);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    /// Stops without releasing the music's data.
    void stopBackgroundMusic();
    bool isBackgroundMusicPlaying();
    void setBackgroundMusicVolume(float volume);

    /// Music, then effects.
    void pauseAll();
    /// Effects, then music; a muted channel stays paused.
    void resumeAll();
    void stopAll();

    bool isSoundEnable() const { return !soundMuted_; }
    bool isBackgroundMusicEnable() const { return !musicMuted_; }
    bool isVibrateEnable() const { return !vibrateOff_; }
    /// Saves the switch; switching off stops every effect.
    void setSoundEnable(bool enable);
    /// Saves the switch; off pauses playing music, on resumes it (never starts a track).
    /// Returns whether music is playing afterwards.
    bool setBackgroundMusicEnable(bool enable);
    void setVibrateEnable(bool enable);
    // Each writes its switch and flushes, so a toggle survives the process being killed soon after.
    void saveSoundState();
    void saveBackgroundMusicState();
    void saveVibrateState();
    /// The game has no vibration.
    void vibrate() {}

    const PlayingSounds& getPlayingSounds() const { return playingSounds_; }

private:
    SoundManager();
    bool init();
    void forget(const std::string& file);

    bool musicMuted_ = false;
    bool soundMuted_ = false;
    bool vibrateOff_ = false;
    PlayingSounds playingSounds_;
};
