// Fuzzes the physics shape loader on property lists, and puts every body it accepts onto a static
// and a kinematic Box2D body. Broken data must end in the loader's own check (which unwinds here),
// never in undefined behaviour or in one of Box2D's assertions. Dynamic bodies are left out on
// purpose: their mass comes from Box2D, which asserts on shapes that are tiny against their offset
// from the body (a circle 5e8 m from its body did), and the loader cannot know a body's type.

#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/Object/GB2ShapeCache-x.h"
#include "engine/assets/PlistReader.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"

namespace {

struct LoaderRefused {
    const char* message;
};

[[noreturn]] void unwind(const char* message)
{
    throw LoaderRefused{message};
}

void attachEverywhere(b2World& world, const engine::ValueMap& bodies)
{
    GB2ShapeCache* cache = GB2ShapeCache::sharedGB2ShapeCache();
    for (const auto& entry : bodies) {
        if (!cache->hasShape(entry.first)) {
            std::fprintf(stderr, "body \"%s\" loaded without error but missing\n", entry.first.c_str());
            std::abort();
        }
        for (b2BodyType type : {b2_staticBody, b2_kinematicBody}) {
            b2BodyDef def;
            def.type = type;
            b2Body* body = world.CreateBody(&def);
            cache->addFixturesToBody(body, entry.first);
            world.DestroyBody(body);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        GB2ShapeCache::setAssertHandler(unwind);
        engine::Director::getInstance()->setContentScaleFactor(2.0f);
        return true;
    }();
    (void)ready;

    const engine::Value root = engine::readPlist(reinterpret_cast<const char*>(data), size, "fuzz_shapes.plist");
    if (root.getType() != engine::Value::Type::Map) return 0;
    GB2ShapeCache* cache = GB2ShapeCache::sharedGB2ShapeCache();
    b2World world(b2Vec2(0.0f, -10.0f));
    try {
        cache->addShapesWithDictionary(root.asValueMap(), "fuzz_shapes.plist", 1.0f, 1.0f);
        const auto bodies = root.asValueMap().find("bodies");
        if (bodies != root.asValueMap().end()) attachEverywhere(world, bodies->second.asValueMap());
    } catch (const LoaderRefused&) {
    }
    // The bodies would pile up over a long run; the anchor and polygon tables keep theirs by design.
    cache->reset();
    return 0;
}
