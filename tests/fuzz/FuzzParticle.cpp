// Fuzzes the particle system loader with any property list as its definition, then runs the
// system for a second: loading and simulating must never crash, whatever the numbers say.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/PlistReader.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/ParticleSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool sinkInstalled = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        return true;
    }();
    (void)sinkInstalled;

    const engine::Value root = engine::readPlist(reinterpret_cast<const char*>(data), size, "fuzz.plist");
    if (root.getType() != engine::Value::Type::Map) return 0;
    const engine::RefPtr<engine::ParticleSystem> system(
        engine::ParticleSystem::createWithDictionary(root.asValueMap(), ROLVENA_FUZZ_PARTICLE_DIR));
    if (!system) return 0;
    for (int frame = 0; frame < 60; ++frame) system->update(1.0f / 60.0f);
    engine::AutoreleasePool::getInstance()->drain();
    return 0;
}
