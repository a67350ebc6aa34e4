/*
 * Puts three stored switches in front of the audio engine. Requests to start or resume a channel
 * are checked against its switch, while pausing, stopping and preloading music or all effects go
 * straight through. Effects are also recorded by file name with the id the engine returned, which
 * is how stopSound finds them by name. Setters change the switch, save it, then act on the engine.
 */
#include "Utils/SoundManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/storage/UserDefault.h"

namespace {

constexpr const char* kSoundStateKey = "sound_state";
constexpr const char* kMusicStateKey = "music_state";
constexpr const char* kVibrateStateKey = "vibrate_state";

SoundManager* gInstance = nullptr;

engine::AudioEngine* audio()
{
    return engine::AudioEngine::getInstance();
}
engine::UserDefault* store()
{
    return engine::UserDefault::getInstance();
}

}  // namespace

SoundManager::SoundManager()
{
    playingSounds_.max_load_factor(1.0f);
}

SoundManager* SoundManager::getInstance()
{
    // The constructor leaves the switches at their defaults; init reads the stored ones, so the
    // two belong together.
    if (!gInstance) {
        gInstance = new SoundManager();
        gInstance->init();
    }
    return gInstance;
}

void SoundManager::destroyInstance()
{
    delete gInstance;
    gInstance = nullptr;
}

bool SoundManager::init()
{
    // The stored values mean "off", so the false for an absent key leaves each channel on at first
    // launch.
    soundMuted_ = store()->getBoolForKey(kSoundStateKey, false);
    musicMuted_ = store()->getBoolForKey(kMusicStateKey, false);
    vibrateOff_ = store()->getBoolForKey(kVibrateStateKey, false);
    return true;
}

void SoundManager::forget(const std::string& file)
{
    // Searches afresh after each erase, because erasing invalidates the iterator.
    for (auto found = playingSounds_.find(file); found != playingSounds_.end(); found = playingSounds_.find(file)) {
        playingSounds_.erase(found);
    }
}

int SoundManager::playSound(const char* file, bool loop, float pitch, float pan, float gain)
{
    if (soundMuted_ || !file) return 0;
    int soundId = static_cast<int>(audio()->playEffect(file, loop, pitch, pan, gain));
    // Keeps one record a name. If a file starts as id 5 and again as id 6, only 6 can be stopped
    // by name; 5 plays on and needs its id.
    forget(file);
    playingSounds_.emplace(file, soundId);
    return soundId;
}

void SoundManager::stopSound(const char* file)
{
    // While muted the record stays too; setSoundEnable(false) has already stopped the effects
    // themselves.
    if (soundMuted_ || !file) return;
    for (auto found = playingSounds_.find(file); found != playingSounds_.end(); found = playingSounds_.find(file)) {
        // The id is copied out first, since forget erases the record that found points at.
        int soundId = found->second;
        forget(file);
        audio()->stopEffect(static_cast<unsigned int>(soundId));
    }
}

void SoundManager::stopSound(int soundId)
{
    audio()->stopEffect(static_cast<unsigned int>(soundId));
    // The table is keyed by file, so finding an id means going through every record.
    std::erase_if(playingSounds_, [soundId](const auto& record) { return record.second == soundId; });
}

void SoundManager::pauseAllSound()
{
    audio()->pauseAllEffects();
}

void SoundManager::resumeAllSound()
{
    if (soundMuted_) return;
    audio()->resumeAllEffects();
}

void SoundManager::stopAllSound()
{
    audio()->stopAllEffects();
}

void SoundManager::preLoadSound(const char* file)
{
    if (file) audio()->preloadEffect(file);
}

void SoundManager::setSoundVolume(float volume)
{
    audio()->setEffectsVolume(volume);
}

void SoundManager::preLoadBackgroundMusic(const char* file)
{
    if (file) audio()->preloadBackgroundMusic(file);
}

void SoundManager::playBackgroundMusic(const char* file)
{
    playBackgroundMusic(file, true);
}

void SoundManager::playBackgroundMusic(const char* file, bool loop)
{
    // A request dropped here is not remembered: switching music on later does not start this file,
    // and the caller has to ask again.
    if (musicMuted_ || !file) return;
    audio()->playBackgroundMusic(file, loop);
}

void SoundManager::pauseBackgroundMusic()
{
    audio()->pauseBackgroundMusic();
}

void SoundManager::resumeBackgroundMusic()
{
    if (musicMuted_) return;
    audio()->resumeBackgroundMusic();
}

void SoundManager::stopBackgroundMusic()
{
    audio()->stopBackgroundMusic(false);
}

bool SoundManager::isBackgroundMusicPlaying()
{
    return audio()->isBackgroundMusicPlaying();
}

void SoundManager::setBackgroundMusicVolume(float volume)
{
    audio()->setBackgroundMusicVolume(volume);
}

void SoundManager::pauseAll()
{
    pauseBackgroundMusic();
    pauseAllSound();
}

void SoundManager::resumeAll()
{
    resumeAllSound();
    resumeBackgroundMusic();
}

void SoundManager::stopAll()
{
    stopAllSound();
    stopBackgroundMusic();
}

void SoundManager::setSoundEnable(bool enable)
{
    soundMuted_ = !enable;
    // Saved before the engine is called, so the choice is already on disk when the effects stop.
    saveSoundState();
    if (!enable) stopAllSound();
}

bool SoundManager::setBackgroundMusicEnable(bool enable)
{
    musicMuted_ = !enable;
    saveBackgroundMusicState();
    if (!enable) {
        // Pauses rather than stops, so that switching music on again can carry on from the same
        // point.
        if (isBackgroundMusicPlaying()) pauseBackgroundMusic();
        return false;
    }
    resumeBackgroundMusic();
    return isBackgroundMusicPlaying();
}

void SoundManager::setVibrateEnable(bool enable)
{
    vibrateOff_ = !enable;
    saveVibrateState();
}

void SoundManager::saveSoundState()
{
    // Stores the muted flag, the inverse of isSoundEnable: after setSoundEnable(false) the key
    // holds true.
    store()->setBoolForKey(kSoundStateKey, soundMuted_);
    store()->flush();
}

void SoundManager::saveBackgroundMusicState()
{
    store()->setBoolForKey(kMusicStateKey, musicMuted_);
    store()->flush();
}

void SoundManager::saveVibrateState()
{
    store()->setBoolForKey(kVibrateStateKey, vibrateOff_);
    store()->flush();
}
