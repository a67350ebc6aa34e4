#pragma once

#include <string>

namespace engine {

/// Music on one channel, effects identified by sound ids. The backend is chosen by the app.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    /// The backend in use; stops the program (one log line) while none is set.
    static AudioEngine* getInstance();
    /// Takes ownership, deleting the one before (a device closes); nullptr leaves none.
    static void setInstance(AudioEngine* engine);

    virtual void preloadBackgroundMusic(const std::string& file) = 0;
    virtual void playBackgroundMusic(const std::string& file, bool loop) = 0;
    virtual void stopBackgroundMusic(bool releaseData) = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() const = 0;
    virtual void setBackgroundMusicVolume(float volume) = 0;
    virtual float getBackgroundMusicVolume() const = 0;

    virtual void preloadEffect(const std::string& file) = 0;
    /// Returns a sound id that is never reused (0 when the effect could not be played).
    virtual unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    virtual void stopEffect(unsigned int soundId) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;
    virtual void unloadEffect(const std::string& file) = 0;
};

}  // namespace engine
