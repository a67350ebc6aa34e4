#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioEngine.h"

/// The page's audio: the backend's own, for files the page loads in stages. A preload of a file
/// still on its way is left to the first play; music asked for before its file is in starts once
/// the page says the files have arrived (filesArrived), unless it was stopped meanwhile. Effects
/// come with the title's files.
class StagedAudioEngine : public engine::AudioEngine {
public:
    explicit StagedAudioEngine(std::unique_ptr<engine::AudioEngine> inner);
    ~StagedAudioEngine() override;

    /// The files loaded behind the title are in: the music waiting for its file starts.
    static void filesArrived();

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override { inner_->setBackgroundMusicVolume(volume); }
    float getBackgroundMusicVolume() const override { return inner_->getBackgroundMusicVolume(); }

    void preloadEffect(const std::string& file) override;
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override
    {
        return inner_->playEffect(file, loop, pitch, pan, gain);
    }
    void stopEffect(unsigned int soundId) override { inner_->stopEffect(soundId); }
    void pauseAllEffects() override { inner_->pauseAllEffects(); }
    void resumeAllEffects() override { inner_->resumeAllEffects(); }
    void stopAllEffects() override { inner_->stopAllEffects(); }
    void setEffectsVolume(float volume) override { inner_->setEffectsVolume(volume); }
    float getEffectsVolume() const override { return inner_->getEffectsVolume(); }
    void unloadEffect(const std::string& file) override { inner_->unloadEffect(file); }

private:
    struct Waiting {
        std::string file;
        bool loop = false;
        bool paused = false;
    };

    std::unique_ptr<engine::AudioEngine> inner_;
    std::optional<Waiting> waiting_;  // music asked for before its file came
};
