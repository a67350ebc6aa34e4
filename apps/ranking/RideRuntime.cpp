/*
 * Sets up the game engine without window, sound or drawing, so that a server process can replay a
 * submitted run or let an autopilot ride one. The constructor fills the engine's process-wide
 * singletons and loads shapes and frames; verify and ride then work on that shared state, and the
 * destructor takes it down again. Two live instances would therefore disturb each other. Each ride
 * starts by resetting the developer switches and ends by draining the autorelease pool.
 */
#include "RideRuntime.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Game/Autopilot.h"
#include "Game/GameWorld.h"
#include "Game/Object/CarSprite.h"
#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/ReplayRider.h"
#include "Game/RideViewBuilder.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"

namespace ranking {

namespace {

// One fixed step of the game, 60 to the second, whatever time really passes.
constexpr float kStep = 1.0f / 60.0f;
// What the game's launch loads that a ride reads: the bodies' shapes and the pictures' frames.
constexpr const char* kAtlases[] = {"main_gameimage_1.plist", "main_gameimage_2.plist", "main_gameimage_load_1.plist",
                                    "main_gameimage_load_2.plist", "main_gameimage_load_3.plist"};
constexpr const char* kShapeFiles[] = {"player.plist", "road_1.plist", "road_2.plist", "road_3.plist"};

// A static, because the director is given a bare pointer to it: it outlives each RideRuntime.
engine::NullRenderBackend& renderBackend()
{
    static engine::NullRenderBackend backend;
    return backend;
}

}  // namespace

std::string RideRuntime::defaultResources()
{
    // A variable that is set but empty counts as not set, and the path built in is used.
    const char* overridden = std::getenv("ROLVENA_RESOURCES");
    if (overridden && *overridden) return overridden;
    return ROLVENA_RESOURCES_DIR;
}

RideRuntime::RideRuntime(const std::string& resources)
{
    // Tested before any engine state is touched, so a wrong folder fails with a clear reason.
    if (!std::filesystem::is_regular_file(std::filesystem::path(resources) / "data" / "player.plist")) {
        throw std::runtime_error("no game resources in " + resources + " (data/player.plist is missing)");
    }
    engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
    engine::setLogLevel(engine::LogPriority::Info);
    engine::FontBackend::setInstance(std::make_unique<engine::SdlTtfFontBackend>());
    engine::AudioEngine::setInstance(new engine::NullAudioEngine());
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setOpenGLView(engine::HeadlessGLView::create("ranking", engine::Size(640.0f, 960.0f)));
    director->setContentScaleFactor(2.0f);
    director->setAnimationInterval(1.0 / 60.0);
    director->getOpenGLView()->setDesignResolutionSize(320.0f, 480.0f, engine::ResolutionPolicy::FIXED_WIDTH);
    director->setRenderBackend(&renderBackend());

    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(resources);
    files->setSearchPaths({"particle", "images", "data", "fonts", "sounds"});
    // mkdtemp writes the name it chose over the six X, so the pattern has to be a string of our
    // own that can change.
    std::string pattern = (std::filesystem::temp_directory_path() / "rolvena-ranking-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    writable_ = pattern + "/";
    files->setWritablePath(writable_);  // a ride writes nothing; the settings store must not be a player's
    engine::UserDefault::setFilePath("");
    engine::UserDefault::destroyInstance();
    // The atlases and shapes are named without a folder, so this has to come after the root and
    // search paths are set.
    for (const char* atlas : kAtlases) engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
    for (const char* shapes : kShapeFiles) GB2ShapeCache::sharedGB2ShapeCache()->addShapesWithFile(shapes, 1.0f, 1.0f);
    // The game's rules: no switch of a developer's build changes the road or the rocks here.
    GameWorld::resetDevSwitches();
}

RideRuntime::~RideRuntime()
{
    engine::AutoreleasePool::getInstance()->drain();
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setRenderBackend(nullptr);
    director->setOpenGLView(nullptr);
    engine::UserDefault::destroyInstance();
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(writable_, ignored);
    engine::setLogSink({});
}

void RideRuntime::afterRide()
{
    // Objects the engine put in the pool wait for a drain. No frame loop runs here to do it, so
    // without this call they would pile up from ride to ride.
    engine::AutoreleasePool::getInstance()->drain();
}

RideRuntime::Verdict RideRuntime::verify(const RunReplay& replay)
{
    // The switches are shared by the process, so they are reset for each ride and not only at the
    // start.
    GameWorld::resetDevSwitches();
    const ReplayRider::Verdict verdict = ReplayRider::verify(replay);
    afterRide();
    return {verdict.verified, verdict.line};
}

RunReplay RideRuntime::ride(uint32_t seed, bool novice)
{
    GameWorld::resetDevSwitches();
    RunReplay replay;
    {
        // The inner block ends the world and the pilot before afterRide drains the pool, so what
        // they let go of on the way out is drained too.
        engine::RefPtr<GameWorld> world(GameWorld::createRide(seed));
        if (!world) throw std::runtime_error("cannot build the world to ride");
        std::unique_ptr<Autopilot> pilot =
            Autopilot::create(novice ? Autopilot::Skill::Novice : Autopilot::Skill::Expert, seed);
        bool down = false;
        // Stops after 108000 steps, 30 minutes of riding, if the car is still alive; that is half
        // of what a submission may hold.
        for (int frame = 0; !world->getCar()->getIsDead() && world->getSteps() < 60u * 60u * 30u; ++frame) {
            const bool want = pilot->decide(buildRideView(*world, frame));
            // Only changes are passed on: wants of no, yes, yes, no make one touch that begins at
            // the second frame and ends at the fourth.
            if (want != down) {
                down = want;
                down ? world->touchBegan({}) : world->touchEnded({});
            }
            world->update(kStep);
        }
        // Taken while the world still exists; `replay` is declared outside the block to outlive
        // it.
        replay = world->getReplay();
    }
    afterRide();
    return replay;
}

}  // namespace ranking
