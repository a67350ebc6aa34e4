#include "engine/render/Font.h"

namespace engine {

namespace {
// Never destroyed at exit: the library behind a backend may be torn down first.
FontBackend* gInstance = nullptr;
uint32_t gGeneration = 0;
}  // namespace

FontBackend* FontBackend::getInstance()
{
    return gInstance;
}

void FontBackend::setInstance(std::unique_ptr<FontBackend> backend)
{
    delete gInstance;
    gInstance = backend.release();
    ++gGeneration;
}

uint32_t FontBackend::getInstanceGeneration()
{
    return gGeneration;
}

}  // namespace engine
