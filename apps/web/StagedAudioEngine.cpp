/*
 * Forwards audio calls to an inner engine, but first checks whether the file asked for can be
 * found. Music that cannot is remembered in waiting_, where stop, pause and resume still act on
 * it, until filesArrived() starts it. Effect preloads are put off to later tasks, which find the
 * engine through gCurrent.
 */
#include "StagedAudioEngine.h"

#include "engine/assets/FileUtils.h"
#include "engine/platform/backends/web/WebPlatform.h"

namespace {

StagedAudioEngine* gCurrent = nullptr;

bool arrived(const std::string& file)
{
    return !engine::FileUtils::getInstance()->fullPathForFilename(file).empty();
}

}  // namespace

StagedAudioEngine::StagedAudioEngine(std::unique_ptr<engine::AudioEngine> inner) : inner_(std::move(inner))
{
    gCurrent = this;
}

StagedAudioEngine::~StagedAudioEngine()
{
    if (gCurrent == this) gCurrent = nullptr;
}

void StagedAudioEngine::filesArrived()
{
    // Set even when no music waits, because playEffect() stops looking files up once it is true.
    if (gCurrent) gCurrent->filesIn_ = true;
    if (!gCurrent || !gCurrent->waiting_) return;
    // Copied and cleared before the inner engine starts, so from here on the playing state is the
    // inner engine's alone.
    const Waiting waiting = *gCurrent->waiting_;
    gCurrent->waiting_.reset();
    gCurrent->inner_->playBackgroundMusic(waiting.file, waiting.loop);
    if (waiting.paused) gCurrent->inner_->pauseBackgroundMusic();
}

void StagedAudioEngine::preloadBackgroundMusic(const std::string& file)
{
    if (arrived(file)) inner_->preloadBackgroundMusic(file);
}

void StagedAudioEngine::playBackgroundMusic(const std::string& file, bool loop)
{
    // The latest request wins: music still waiting is dropped even if the new file can play at
    // once.
    waiting_.reset();
    if (arrived(file)) {
        inner_->playBackgroundMusic(file, loop);
        return;
    }
    inner_->stopBackgroundMusic(false);  // the music before it ends now, as it would
    waiting_ = Waiting{file, loop, false};
}

void StagedAudioEngine::stopBackgroundMusic(bool releaseData)
{
    waiting_.reset();
    inner_->stopBackgroundMusic(releaseData);
}

void StagedAudioEngine::pauseBackgroundMusic()
{
    if (waiting_) waiting_->paused = true;
    inner_->pauseBackgroundMusic();
}

void StagedAudioEngine::resumeBackgroundMusic()
{
    if (waiting_) waiting_->paused = false;
    inner_->resumeBackgroundMusic();
}

bool StagedAudioEngine::isBackgroundMusicPlaying() const
{
    // Music on its way counts as playing: it starts by itself.
    return (waiting_ && !waiting_->paused) || inner_->isBackgroundMusicPlaying();
}

void StagedAudioEngine::preloadEffect(const std::string& file)
{
    // The insert fails when a preload of this file is already pending, so a file has one task at a
    // time.
    if (!arrived(file) || !preloading_.insert(file).second) return;
    engine::WebPlatform::later([self = this, file] {
        // The comparison must come first, since self may already be destroyed. Erasing nothing
        // means unloadEffect() withdrew the preload.
        if (gCurrent != self || self->preloading_.erase(file) == 0) return;  // gone, or unloaded meanwhile
        self->inner_->preloadEffect(file);
    });
}

void StagedAudioEngine::unloadEffect(const std::string& file)
{
    preloading_.erase(file);
    inner_->unloadEffect(file);
}

unsigned int StagedAudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain)
{
    // Until the files are in, a missing file gives 0 without reaching the inner engine.
    if (!filesIn_ && !arrived(file)) return 0;
    return inner_->playEffect(file, loop, pitch, pan, gain);
}
