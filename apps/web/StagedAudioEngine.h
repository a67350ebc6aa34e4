#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/audio/AudioEngine.h"

/// The page's audio: the backend's own, for files the page loads in stages. A preload of a file
/// still on its way is left to the first play; music asked for before its file is in starts once
/// the page says the files have arrived (filesArrived), unless it was stopped meanwhile. An effect
/// is played by a press, which the page holds until the files are in; one not preloaded is loaded
/// at its first play. Each preload of a file that is there decodes in a task of its own after the
/// one that asked (the launch's); a play before then decodes its effect itself.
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
    /// Silent while its file is on its way (only a ride with no presses, the autopilot's, gets there).
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int soundId) override { inner_->stopEffect(soundId); }
    void pauseAllEffects() override { inner_->pauseAllEffects(); }
    void resumeAllEffects() override { inner_->resumeAllEffects(); }
    void stopAllEffects() override { inner_->stopAllEffects(); }
    void setEffectsVolume(float volume) override { inner_->setEffectsVolume(volume); }
    float getEffectsVolume() const override { return inner_->getEffectsVolume(); }
    void unloadEffect(const std::string& file) override;

private:
    struct Waiting {
        std::string file;
        bool loop = false;
        bool paused = false;
    };

    std::unique_ptr<engine::AudioEngine> inner_;
    std::optional<Waiting> waiting_;  // music asked for before its file came
    bool filesIn_ = false;
    std::set<std::string> preloading_;  // effects whose preload waits for its task
};
