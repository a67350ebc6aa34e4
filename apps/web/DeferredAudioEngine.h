#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/audio/AudioEngine.h"

/// The page's sound device, opened only once the browser lets it sound: at the player's first
/// gesture, or at once where the browser plays audio without one. Opening it (an AudioContext) costs
/// the page a long task, and a device opened before then would stay silent anyway. Until it opens,
/// the music, its pause and the volumes are kept and handed to the device when it opens, so the
/// music asked for starts then; effects are silent (only a press plays one, and a press opens it).
class DeferredAudioEngine : public engine::AudioEngine {
public:
    using Opener = std::function<std::unique_ptr<engine::AudioEngine>()>;

    /// `open` makes the device; it runs once, at open().
    explicit DeferredAudioEngine(Opener open);
    ~DeferredAudioEngine() override;

    /// Opens the device (once) and hands it what was asked for until now. Effects preloaded
    /// meanwhile decode in tasks of their own after this one.
    void open();
    /// open() of the engine in use, if there is one: the page's gesture has no other way to it.
    static void openCurrent();
    bool isOpen() const { return device_ != nullptr; }

    void preloadBackgroundMusic(const std::string& file) override;
    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override;

    void preloadEffect(const std::string& file) override;
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int soundId) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override;
    void unloadEffect(const std::string& file) override;

private:
    Opener opener_;
    std::unique_ptr<engine::AudioEngine> device_;  // null until open()
    // What the device is handed when it opens.
    std::string music_;
    bool loop_ = false;
    bool paused_ = false;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    std::set<std::string> effects_;  // preloaded
};
