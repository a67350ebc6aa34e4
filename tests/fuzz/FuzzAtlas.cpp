// Fuzzes the sprite-frame atlas loader with any property list as the atlas and a small real
// texture: loading, looking frames up and removing the atlas again must never crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const std::string atlasPath = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        return "/tmp/rolvena-fuzz-atlas-" + std::to_string(getpid()) + ".plist";
    }();
    std::FILE* file = std::fopen(atlasPath.c_str(), "wb");
    if (!file) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    if (cache->addSpriteFramesWithFile(atlasPath, ROLVENA_FUZZ_ATLAS_TEXTURE)) {
        cache->getSpriteFrameByName("red.png");
    }
    cache->removeSpriteFramesFromFile(atlasPath);
    engine::AutoreleasePool::getInstance()->drain();  // as the end of a frame would
    return 0;
}
