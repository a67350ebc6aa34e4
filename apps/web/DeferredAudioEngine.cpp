/*
 * Stands in for a sound device until one may be opened. Calls made earlier are reduced to a state:
 * the last music with its loop and pause flags, two volumes and a set of effects. open() hands
 * that state to the new device, and later calls are forwarded to it. The newest instance is kept
 * in gCurrent, through which openCurrent() reaches it and delayed preloads learn whether it still
 * exists.
 */
#include "DeferredAudioEngine.h"

#include <algorithm>

#include "engine/platform/backends/web/WebPlatform.h"

namespace {

DeferredAudioEngine* gCurrent = nullptr;

}  // namespace

DeferredAudioEngine::DeferredAudioEngine(Opener open) : opener_(std::move(open))
{
    gCurrent = this;
}

DeferredAudioEngine::~DeferredAudioEngine()
{
    // An older engine destroyed after a newer one was made must not unregister the newer one.
    if (gCurrent == this) gCurrent = nullptr;
}

void DeferredAudioEngine::openCurrent()
{
    if (gCurrent) gCurrent->open();
}

void DeferredAudioEngine::open()
{
    if (device_ || !opener_) return;
    device_ = opener_();
    opener_ = nullptr;
    // The volumes go first, so the music does not start at the device's own level.
    device_->setBackgroundMusicVolume(musicVolume_);
    device_->setEffectsVolume(effectsVolume_);
    if (!music_.empty()) {
        device_->playBackgroundMusic(music_, loop_);
        // Paused music is started and then paused, so the device holds the track that a later
        // resume continues.
        if (paused_) device_->pauseBackgroundMusic();
    }
    for (const std::string& file : effects_) {
        // The task may run after this engine is gone, so it compares the pointer with gCurrent
        // before using it. The name is captured by value because effects_ is cleared below.
        engine::WebPlatform::later([self = this, file] {
            if (gCurrent == self) self->device_->preloadEffect(file);
        });
    }
    effects_.clear();
}

void DeferredAudioEngine::preloadBackgroundMusic(const std::string& file)
{
    if (device_) device_->preloadBackgroundMusic(file);
}

void DeferredAudioEngine::playBackgroundMusic(const std::string& file, bool loop)
{
    if (device_) {
        device_->playBackgroundMusic(file, loop);
        return;
    }
    music_ = file;
    loop_ = loop;
    // A pause belonged to the music before; new music starts unpaused.
    paused_ = false;
}

void DeferredAudioEngine::stopBackgroundMusic(bool releaseData)
{
    if (device_) {
        device_->stopBackgroundMusic(releaseData);
        return;
    }
    // paused_ may stay set: without music it has no effect, and the next play resets it.
    music_.clear();
}

void DeferredAudioEngine::pauseBackgroundMusic()
{
    if (device_) {
        device_->pauseBackgroundMusic();
        return;
    }
    paused_ = !music_.empty();
}

void DeferredAudioEngine::resumeBackgroundMusic()
{
    if (device_) {
        device_->resumeBackgroundMusic();
        return;
    }
    paused_ = false;
}

bool DeferredAudioEngine::isBackgroundMusicPlaying() const
{
    // Music kept for the device counts as playing: it starts when the device opens.
    if (device_) return device_->isBackgroundMusicPlaying();
    return !music_.empty() && !paused_;
}

void DeferredAudioEngine::setBackgroundMusicVolume(float volume)
{
    // Kept clamped for open() and the getter: 1.5 is kept as 1.0. An open device gets the volume
    // as passed.
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (device_) device_->setBackgroundMusicVolume(volume);
}

float DeferredAudioEngine::getBackgroundMusicVolume() const
{
    return device_ ? device_->getBackgroundMusicVolume() : musicVolume_;
}

void DeferredAudioEngine::preloadEffect(const std::string& file)
{
    if (device_) {
        device_->preloadEffect(file);
        return;
    }
    effects_.insert(file);
}

unsigned int DeferredAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain)
{
    // An effect asked for before the device opens is dropped, not kept, and the caller gets 0 as
    // its id.
    return device_ ? device_->playEffect(file, loop, pitch, pan, gain) : 0;
}

void DeferredAudioEngine::stopEffect(unsigned int soundId)
{
    if (device_) device_->stopEffect(soundId);
}

void DeferredAudioEngine::pauseAllEffects()
{
    if (device_) device_->pauseAllEffects();
}

void DeferredAudioEngine::resumeAllEffects()
{
    if (device_) device_->resumeAllEffects();
}

void DeferredAudioEngine::stopAllEffects()
{
    if (device_) device_->stopAllEffects();
}

void DeferredAudioEngine::setEffectsVolume(float volume)
{
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    if (device_) device_->setEffectsVolume(volume);
}

float DeferredAudioEngine::getEffectsVolume() const
{
    return device_ ? device_->getEffectsVolume() : effectsVolume_;
}

void DeferredAudioEngine::unloadEffect(const std::string& file)
{
    if (device_) {
        device_->unloadEffect(file);
        return;
    }
    // Before the device opens, this withdraws the preload, so open() does not decode the file.
    effects_.erase(file);
}
