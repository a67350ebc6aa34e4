#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"

namespace engine {

/// Plays nothing and records every call, so tests can check what the game asked for.
/// Music counts as playing from play until stop/pause, like a real channel.
class NullAudioEngine : public AudioEngine {
public:
    struct Call {
        std::string name;  // the operation, e.g. "playEffect"
        std::string file;
        unsigned int soundId = 0;
        bool loop = false;
        float value = 0.0f;  // volume, or gain for playEffect
    };

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return musicPlaying_; }
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }

    void preloadEffect(const std::string& file) override;
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int soundId) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return effectsVolume_; }
    void unloadEffect(const std::string& file) override;

    const std::vector<Call>& getCalls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    /// Number of calls with this operation name (and file, when given).
    std::size_t count(const std::string& name, const std::string& file = "") const;
    const std::string& getCurrentMusic() const { return music_; }
    bool isMusicPaused() const { return musicPaused_; }

private:
    void record(const char* name, const std::string& file = "", unsigned int soundId = 0, bool loop = false,
                float value = 0.0f);

    std::vector<Call> calls_;
    std::string music_;
    bool musicPlaying_ = false;
    bool musicPaused_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    unsigned int nextId_ = 1;
};

}  // namespace engine
