#pragma once

#include <memory>
#include <string>

#include "engine/assets/FileUtils.h"
#include "engine/audio/AudioEngine.h"

/// The page's audio: the backend's own, except that a preload of a file the page has not loaded
/// yet (the ride's music comes behind the title) is left to the first play, which comes after it.
class StagedAudioEngine : public engine::AudioEngine {
public:
    explicit StagedAudioEngine(std::unique_ptr<engine::AudioEngine> inner) : inner_(std::move(inner)) {}

    void preloadBackgroundMusic(const std::string& file) override
    {
        if (arrived(file)) inner_->preloadBackgroundMusic(file);
    }
    void playBackgroundMusic(const std::string& file, bool loop) override { inner_->playBackgroundMusic(file, loop); }
    void stopBackgroundMusic(bool releaseData) override { inner_->stopBackgroundMusic(releaseData); }
    void pauseBackgroundMusic() override { inner_->pauseBackgroundMusic(); }
    void resumeBackgroundMusic() override { inner_->resumeBackgroundMusic(); }
    bool isBackgroundMusicPlaying() const override { return inner_->isBackgroundMusicPlaying(); }
    void setBackgroundMusicVolume(float volume) override { inner_->setBackgroundMusicVolume(volume); }
    float getBackgroundMusicVolume() const override { return inner_->getBackgroundMusicVolume(); }

    void preloadEffect(const std::string& file) override
    {
        if (arrived(file)) inner_->preloadEffect(file);
    }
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
    static bool arrived(const std::string& file)
    {
        return !engine::FileUtils::getInstance()->fullPathForFilename(file).empty();
    }

    std::unique_ptr<engine::AudioEngine> inner_;
};
