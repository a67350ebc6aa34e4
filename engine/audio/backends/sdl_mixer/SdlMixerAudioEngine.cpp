/*
 * Plays music and effects through SDL_mixer and keeps its own table of what the mixing channels
 * hold. A play call resolves the name to a full path, takes the loaded data from a map or loads
 * it, then starts it. Effects also need an idle channel and get a sound id, by which stopEffect
 * finds that channel again. channels_ has one entry per mixer channel, so the two must be resized
 * together. Loaded data belongs to the maps, and playback using it has to be halted before it is
 * freed.
 */
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlMixerAudioEngine";
constexpr int kSampleRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kChunkSamples = 1024;  // about 23 ms of latency at 44.1 kHz
constexpr int kInitialChannels = 32;
constexpr int kMaxChannels = 256;
constexpr int kFullPan = 255;

// Ids are never reused, not even by another instance, so a stale id can never stop a newer sound.
unsigned int gNextSoundId = 1;

// Clamps to 0..1 and scales to SDL_mixer's whole steps, whose maximum is 128: 0.5 gives 64, and a
// volume above 1 gives 128.
int mixerVolume(float volume)
{
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// A failure leaves the audio subsystem as it was found, because SDL chooses its driver when the
// subsystem starts: a second try under another driver hint would otherwise keep the first one.
bool openDevice(std::string& failure)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(kSampleRate, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkSamples) != 0) {
        failure = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}
}  // namespace

SdlMixerAudioEngine* SdlMixerAudioEngine::create()
{
    auto* engine = new SdlMixerAudioEngine();
    if (!engine->open()) {
        delete engine;
        return nullptr;
    }
    return engine;
}

bool SdlMixerAudioEngine::open()
{
    std::string failure;
    if (!openDevice(failure)) {
        // No sound device: SDL's dummy driver still plays (into nothing), so sound state stays real.
        log(LogPriority::Info, kTag, "no sound device (%s), trying the dummy driver", failure.c_str());
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (!openDevice(failure)) {
            log(LogPriority::Error, kTag, "no sound at all: %s", failure.c_str());
            return false;
        }
    }
    ownsAudio_ = true;
    const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
    // Mix_Init returns the decoders it has; a lacking one costs a warning, and the engine still
    // opens.
    if ((Mix_Init(wanted) & wanted) != wanted)
        log(LogPriority::Warn, kTag, "MP3 or OGG unsupported: %s", Mix_GetError());
    // Sized by what the mixer granted rather than by what was asked, so an index into channels_ is
    // also a mixer channel.
    channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(kInitialChannels)));
    opened_ = true;
    return true;
}

SdlMixerAudioEngine::~SdlMixerAudioEngine()
{
    if (!opened_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& entry : effects_) Mix_FreeChunk(entry.second);
    for (auto& entry : music_) Mix_FreeMusic(entry.second);
    Mix_CloseAudio();
    Mix_Quit();
    if (ownsAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Cached by full path, so two names that resolve to one file share one entry. A failure is not
// cached: a later call tries again, but insert().second is true only the first time a name is
// added, which keeps the log to one line per name.
_Mix_Music* SdlMixerAudioEngine::loadMusic(const std::string& file)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        if (missingWarned_.insert(file).second) log(LogPriority::Error, kTag, "music not found: %s", file.c_str());
        return nullptr;
    }
    if (auto known = music_.find(path); known != music_.end()) return known->second;
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    if (!music) {
        if (missingWarned_.insert(file).second) {
            log(LogPriority::Error, kTag, "cannot load music %s: %s", path.c_str(), Mix_GetError());
        }
        return nullptr;
    }
    music_.emplace(path, music);
    return music;
}

Mix_Chunk* SdlMixerAudioEngine::loadEffect(const std::string& file)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        if (missingWarned_.insert(file).second) log(LogPriority::Error, kTag, "effect not found: %s", file.c_str());
        return nullptr;
    }
    if (auto known = effects_.find(path); known != effects_.end()) return known->second;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        if (missingWarned_.insert(file).second) {
            log(LogPriority::Error, kTag, "cannot load effect %s: %s", path.c_str(), Mix_GetError());
        }
        return nullptr;
    }
    effects_.emplace(path, chunk);
    return chunk;
}

void SdlMixerAudioEngine::preloadBackgroundMusic(const std::string& file)
{
    loadMusic(file);
}

void SdlMixerAudioEngine::playBackgroundMusic(const std::string& file, bool loop)
{
    Mix_Music* music = loadMusic(file);
    if (!music) return;
    // Loops: -1 repeats until stopped, 0 plays once.
    if (Mix_PlayMusic(music, loop ? -1 : 0) != 0) {
        log(LogPriority::Error, kTag, "cannot play %s: %s", file.c_str(), Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixerVolume(musicVolume_));
    // Stored as the full path, the key of music_, so that stopBackgroundMusic can find the data to
    // release.
    currentMusic_ = FileUtils::getInstance()->fullPathForFilename(file);
}

void SdlMixerAudioEngine::stopBackgroundMusic(bool releaseData)
{
    Mix_HaltMusic();
    if (releaseData) {
        if (auto known = music_.find(currentMusic_); known != music_.end()) {
            Mix_FreeMusic(known->second);
            music_.erase(known);
        }
    }
    currentMusic_.clear();
}

void SdlMixerAudioEngine::pauseBackgroundMusic()
{
    Mix_PauseMusic();
}

void SdlMixerAudioEngine::resumeBackgroundMusic()
{
    Mix_ResumeMusic();
}

bool SdlMixerAudioEngine::isBackgroundMusicPlaying() const
{
    // Mix_PlayingMusic also counts paused music, hence the second test.
    return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void SdlMixerAudioEngine::setBackgroundMusicVolume(float volume)
{
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    Mix_VolumeMusic(mixerVolume(musicVolume_));
}

void SdlMixerAudioEngine::preloadEffect(const std::string& file)
{
    loadEffect(file);
}

unsigned int SdlMixerAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain)
{
    Mix_Chunk* chunk = loadEffect(file);
    if (!chunk) return 0;
    if (pitch != 1.0f && pitchWarned_.insert(file).second) {
        logDebug(kTag, "pitch %.2f ignored for %s: it plays at its own pitch", pitch, file.c_str());
    }
    const int channel = findFreeChannel();
    if (channel < 0) return 0;
    Channel& slot = channels_[static_cast<std::size_t>(channel)];
    // Drops the id of the channel's last sound, so channelOf cannot match it again; if the start
    // fails below, the slot stays without an id.
    slot.soundId = 0;
    // Gain may exceed 1, since only its product with the effects volume is clamped: gain 2 at
    // volume 0.25 plays at 0.5, which is mixer volume 64.
    slot.gain = std::max(gain, 0.0f);
    // Volume and panning belong to the channel: set them before it starts, they linger from its last sound.
    applyChannelVolume(channel);
    // Only the far side is lowered: pan 0 gives 255 and 255, pan 0.5 gives 128 left and 255 right,
    // pan -1 gives 255 and 0.
    const float side = std::clamp(pan, -1.0f, 1.0f);
    Mix_SetPanning(channel, static_cast<Uint8>(std::lround(kFullPan * std::min(1.0f, 1.0f - side))),
                   static_cast<Uint8>(std::lround(kFullPan * std::min(1.0f, 1.0f + side))));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        log(LogPriority::Error, kTag, "cannot play %s: %s", file.c_str(), Mix_GetError());
        return 0;
    }
    slot.soundId = gNextSoundId++;
    return slot.soundId;
}

// Returns the lowest idle channel, doubling the table when none is idle (32, 64, 128, 256), or -1
// at the limit.
int SdlMixerAudioEngine::findFreeChannel()
{
    // Paused channels count as playing, so a paused effect keeps its channel.
    std::size_t channel = 0;
    while (channel < channels_.size() && Mix_Playing(static_cast<int>(channel)) != 0) ++channel;
    if (channel < channels_.size()) return static_cast<int>(channel);
    if (channels_.size() >= static_cast<std::size_t>(kMaxChannels)) {
        log(LogPriority::Warn, kTag, "all %zu channels busy: effect dropped", channels_.size());
        return -1;
    }
    channels_.resize(static_cast<std::size_t>(Mix_AllocateChannels(static_cast<int>(channels_.size() * 2))));
    // The old size is the index of the first new channel; if the mixer granted no more, it is
    // still out of range.
    return channel < channels_.size() ? static_cast<int>(channel) : -1;
}

void SdlMixerAudioEngine::applyChannelVolume(int channel)
{
    Mix_Volume(channel, mixerVolume(effectsVolume_ * channels_[static_cast<std::size_t>(channel)].gain));
}

void SdlMixerAudioEngine::stopEffect(unsigned int soundId)
{
    const int channel = channelOf(soundId);
    if (channel >= 0) Mix_HaltChannel(channel);
}

int SdlMixerAudioEngine::channelOf(unsigned int soundId) const
{
    // 0 marks a slot without a sound, so searching for it would match an unused channel.
    if (soundId == 0) return -1;
    for (std::size_t channel = 0; channel < channels_.size(); ++channel) {
        // A slot keeps its id after its sound ends, so the mixer must confirm that the channel is
        // still playing.
        if (channels_[channel].soundId == soundId)
            return Mix_Playing(static_cast<int>(channel)) ? static_cast<int>(channel) : -1;
    }
    return -1;
}

void SdlMixerAudioEngine::pauseAllEffects()
{
    Mix_Pause(-1);
}

void SdlMixerAudioEngine::resumeAllEffects()
{
    Mix_Resume(-1);
}

void SdlMixerAudioEngine::stopAllEffects()
{
    Mix_HaltChannel(-1);
}

void SdlMixerAudioEngine::setEffectsVolume(float volume)
{
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    for (std::size_t channel = 0; channel < channels_.size(); ++channel) applyChannelVolume(static_cast<int>(channel));
}

void SdlMixerAudioEngine::unloadEffect(const std::string& file)
{
    auto known = effects_.find(FileUtils::getInstance()->fullPathForFilename(file));
    if (known == effects_.end()) return;
    // A chunk must not be freed while a channel still reads it.
    for (std::size_t channel = 0; channel < channels_.size(); ++channel) {
        const int index = static_cast<int>(channel);
        // Mix_GetChunk returns the last chunk a channel played even after it ended, so Mix_Playing
        // tells whether it is still in use.
        if (Mix_Playing(index) && Mix_GetChunk(index) == known->second) Mix_HaltChannel(index);
    }
    Mix_FreeChunk(known->second);
    effects_.erase(known);
}

}  // namespace engine
