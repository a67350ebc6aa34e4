#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/audio/AudioEngine.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

/// Sound through SDL2_mixer: music as a stream on the music channel, effects as decoded chunks on
/// mixing channels. Files are found through FileUtils and stay loaded once played or preloaded.
class SdlMixerAudioEngine : public AudioEngine {
public:
    /// Opens the sound device, or SDL's dummy driver when there is none (sound is then mixed and
    /// dropped). nullptr, with one log line, when even that fails: the caller keeps the null backend.
    static SdlMixerAudioEngine* create();
    /// Halts everything, frees what was loaded and closes the device.
    ~SdlMixerAudioEngine() override;
    SdlMixerAudioEngine(const SdlMixerAudioEngine&) = delete;
    SdlMixerAudioEngine& operator=(const SdlMixerAudioEngine&) = delete;

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    /// With releaseData the music's data is freed too (it loads again when played).
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    /// True while music plays and is not paused.
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }

    void preloadEffect(const std::string& file) override;
    /// `pan` from -1 (left) to 1 (right); `gain` scales the effects volume; `pitch` is not supported
    /// (one debug line per file).
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    /// Stops the effect only while its channel still plays that very sound.
    void stopEffect(unsigned int soundId) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return effectsVolume_; }
    void unloadEffect(const std::string& file) override;

    /// The mixing channel playing `soundId`, or -1 when it is over.
    int channelOf(unsigned int soundId) const;

private:
    SdlMixerAudioEngine() = default;
    bool open();
    _Mix_Music* loadMusic(const std::string& file);
    Mix_Chunk* loadEffect(const std::string& file);
    void applyChannelVolume(int channel);
    int findFreeChannel();

    struct Channel {
        unsigned int soundId = 0;
        float gain = 1.0f;
    };
    std::unordered_map<std::string, _Mix_Music*> music_;   // by full path
    std::unordered_map<std::string, Mix_Chunk*> effects_;  // by full path
    std::unordered_set<std::string> pitchWarned_;
    std::unordered_set<std::string> missingWarned_;
    std::vector<Channel> channels_;
    std::string currentMusic_;  // full path of the music last played
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    bool opened_ = false;
    bool ownsAudio_ = false;
};

}  // namespace engine
