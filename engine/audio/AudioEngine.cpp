#include "engine/audio/AudioEngine.h"

#include "engine/base/Check.h"

namespace engine {

namespace {
// Owned here. Never destroyed at exit: a device backend must not be shut down while statics
// of the libraries it uses are being torn down. The app sets nullptr to close it in order.
AudioEngine* gInstance = nullptr;
}  // namespace

AudioEngine* AudioEngine::getInstance()
{
    ENGINE_CHECK(gInstance != nullptr, "AudioEngine", "no audio backend: the app picks one before the game runs");
    return gInstance;
}

void AudioEngine::setInstance(AudioEngine* engine)
{
    if (engine == gInstance) return;
    delete gInstance;
    gInstance = engine;
}

}  // namespace engine
