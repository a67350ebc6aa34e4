#include "engine/audio/AudioEngine.h"

#include "engine/audio/backends/null/NullAudioEngine.h"

namespace engine {

namespace {
// Owned here. Never destroyed at exit: a device backend must not be shut down while statics
// of the libraries it uses are being torn down. The app sets nullptr to close it in order.
AudioEngine* gInstance = nullptr;
}  // namespace

AudioEngine* AudioEngine::getInstance()
{
    if (gInstance == nullptr) gInstance = new NullAudioEngine();
    return gInstance;
}

void AudioEngine::setInstance(AudioEngine* engine)
{
    if (engine == gInstance) return;
    delete gInstance;
    gInstance = engine;
}

}  // namespace engine
