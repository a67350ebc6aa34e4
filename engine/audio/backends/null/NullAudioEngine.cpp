/*
 * Stands in for a sound device by keeping state and a call log while making no sound. Each
 * operation goes through record(), so the log holds the calls in the order they came, and then
 * updates the music flags and volumes that the getters read. Music is playing, paused or stopped,
 * and the two flags are never both true. Effects have no state beyond the id counter, so stopping
 * or pausing them leaves just a log entry.
 */
#include "engine/audio/backends/null/NullAudioEngine.h"

#include <algorithm>

namespace engine {

namespace {
float clampVolume(float volume)
{
    return std::clamp(volume, 0.0f, 1.0f);
}
}  // namespace

void NullAudioEngine::record(const char* name, const std::string& file, unsigned int soundId, bool loop, float value)
{
    Call call;
    call.name = name;
    call.file = file;
    call.soundId = soundId;
    call.loop = loop;
    call.value = value;
    calls_.push_back(std::move(call));
}

void NullAudioEngine::preloadBackgroundMusic(const std::string& file)
{
    record("preloadBackgroundMusic", file);
}

void NullAudioEngine::playBackgroundMusic(const std::string& file, bool loop)
{
    record("playBackgroundMusic", file, 0, loop);
    music_ = file;
    musicPlaying_ = true;
    musicPaused_ = false;
}

void NullAudioEngine::stopBackgroundMusic(bool /*releaseData*/)
{
    // Logged before music_ is cleared, so the entry names the music that was stopped.
    record("stopBackgroundMusic", music_);
    music_.clear();
    musicPlaying_ = false;
    musicPaused_ = false;
}

void NullAudioEngine::pauseBackgroundMusic()
{
    record("pauseBackgroundMusic", music_);
    // Without this check, a pause after a stop would let a later resume report music that is no
    // longer there.
    if (!musicPlaying_) return;
    musicPlaying_ = false;
    musicPaused_ = true;
}

void NullAudioEngine::resumeBackgroundMusic()
{
    record("resumeBackgroundMusic", music_);
    if (!musicPaused_) return;
    musicPlaying_ = true;
    musicPaused_ = false;
}

void NullAudioEngine::setBackgroundMusicVolume(float volume)
{
    // The log keeps the value as asked, the getter returns the clamped one: 1.5 is logged as 1.5
    // and read back as 1.0.
    record("setBackgroundMusicVolume", "", 0, false, volume);
    musicVolume_ = clampVolume(volume);
}

void NullAudioEngine::preloadEffect(const std::string& file)
{
    record("preloadEffect", file);
}

unsigned int NullAudioEngine::playEffect(const std::string& file, bool loop, float /*pitch*/, float /*pan*/, float gain)
{
    // Counting starts at 1, which leaves 0 free to mean "not played".
    const unsigned int id = nextId_++;
    record("playEffect", file, id, loop, gain);
    return id;
}

void NullAudioEngine::stopEffect(unsigned int soundId)
{
    record("stopEffect", "", soundId);
}
void NullAudioEngine::pauseAllEffects()
{
    record("pauseAllEffects");
}
void NullAudioEngine::resumeAllEffects()
{
    record("resumeAllEffects");
}
void NullAudioEngine::stopAllEffects()
{
    record("stopAllEffects");
}

void NullAudioEngine::setEffectsVolume(float volume)
{
    record("setEffectsVolume", "", 0, false, volume);
    effectsVolume_ = clampVolume(volume);
}

void NullAudioEngine::unloadEffect(const std::string& file)
{
    record("unloadEffect", file);
}

std::size_t NullAudioEngine::count(const std::string& name, const std::string& file) const
{
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& call) {
        return call.name == name && (file.empty() || call.file == file);
    }));
}

}  // namespace engine
