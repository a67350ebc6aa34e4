#include "GameApp.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameScene.h"
#include "Game/GhostTrack.h"
#include "Game/Object/GB2ShapeCache-x.h"
#include "Platform/NativeInterface.h"
#include "Screens/TitleLayer.h"
#include "Utils/SoundManager.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/GLView.h"

namespace {

constexpr const char* kLogTag = "GameApp";
constexpr double kFrameInterval = 1.0 / 60.0;
// Riding the ghost's run ahead takes at most this much of a frame in which no ride runs.
constexpr std::chrono::microseconds kGhostRideAheadSlice{2000};
constexpr const char* kGhostRideAheadKey = "ghostRideAhead";

// Art is drawn for 640 x 960 pixels (960 x 640 in landscape): two pixels to the point.
constexpr engine::Size kPortraitDesignSize{320.0f, 480.0f};
constexpr engine::Size kLandscapeDesignSize{480.0f, 320.0f};
constexpr float kPortraitArtHeight = 960.0f;
constexpr float kLandscapeArtHeight = 640.0f;

// The music, effect, atlas and shape names below are bare file names, so they depend on these
// folders being searched.
const std::vector<std::string> kSearchPaths = {"particle", "images", "data", "fonts", "sounds"};
constexpr const char* kMusic[] = {"BGM_InGame.mp3", "BGM_Result.mp3", "BGM_Title.mp3"};
constexpr const char* kEffects[] = {"SE_Enter.mp3", "SE_Jump.mp3", "SE_GameOver.mp3", "SE_Coin.mp3"};
constexpr const char* kAtlases[] = {"main_gameimage_1.plist",      "main_gameimage_2.plist",
                                    "main_gameimage_load_1.plist", "main_gameimage_load_2.plist",
                                    "main_gameimage_load_3.plist", "title_gameimage.plist",
                                    "help_gameimage.plist"};
constexpr const char* kShapeFiles[] = {"player.plist", "road_1.plist", "road_2.plist", "road_3.plist"};

/// The running play scene while a run is in progress (started and not over), else nullptr.
GameScene* runInProgress()
{
    // The cast gives null both when no scene is running and when the scene is another screen, so
    // callers need only one check.
    auto* game = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    if (game && game->getIsGameStart() && !game->getIsGameOver()) return game;
    return nullptr;
}

void configureView(engine::Director* director, engine::GLView* view)
{
    director->setDisplayStats(false);
    director->setAnimationInterval(kFrameInterval);
    const engine::Size frame = view->getFrameSize();
    // A square frame counts as landscape.
    const bool portrait = frame.width < frame.height;
    const engine::Size design = portrait ? kPortraitDesignSize : kLandscapeDesignSize;
    const float artHeight = portrait ? kPortraitArtHeight : kLandscapeArtHeight;
    // Both orientations come to 2: 960 / 480 and 640 / 320. New art sizes must keep this ratio in
    // step with the design sizes.
    director->setContentScaleFactor(artHeight / design.height);
    view->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::FIXED_WIDTH);
    engine::FileUtils::getInstance()->setSearchPaths(kSearchPaths);
}

void loadSounds()
{
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    for (const char* music : kMusic) audio->preloadBackgroundMusic(music);
    for (const char* effect : kEffects) audio->preloadEffect(effect);
}

}  // namespace

bool GameApp::applicationDidFinishLaunching()
{
    for (const LaunchPart& part : launchParts()) {
        if (!part()) return false;
    }
    return true;
}

std::vector<engine::Application::LaunchPart> GameApp::launchParts()
{
    std::vector<LaunchPart> parts;
    parts.emplace_back([] {
        auto* director = engine::Director::getInstance();
        // The platform loop creates the view before launching (as the host does on the phone);
        // the game cannot pick a platform backend itself.
        engine::GLView* view = director->getOpenGLView();
        if (!view) {
            engine::logDebug(kLogTag, "no view to launch into");
            return false;
        }
        configureView(director, view);
        const engine::Size window = director->getWinSize();
        engine::logDebug(kLogTag, "windowSize %f x %f", window.width, window.height);
        setWindowSize(window.width, window.height);
        loadSounds();
        return true;
    });
    parts.emplace_back([] {
        for (const char* atlas : kAtlases) engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
        return true;
    });
    for (const char* shapes : kShapeFiles) {
        parts.emplace_back([shapes] {
            GB2ShapeCache::sharedGB2ShapeCache()->addShapesWithFile(shapes, 1.0f, 1.0f);
            return true;
        });
    }
    // Built in one part and shown in the next: held between them.
    auto title = std::make_shared<engine::RefPtr<TitleLayer>>();
    parts.emplace_back([title] {
        // Before the title reads the best: a run an earlier launch could not write is written now.
        GameScene::defineStoreChanges();
        *title = TitleLayer::scene();
        return true;
    });
    parts.emplace_back([title] {
        if (*title) engine::Director::getInstance()->runWithScene(title->get());
        *title = nullptr;
        // The ghost's run is known before the player's starts: ride it on the title, help and result
        // screens, so that a ride frame only looks its pose up.
        GhostTrack::chooseBest();
        engine::Director::getInstance()->getScheduler()->schedule(
            [](float) {
                if (!runInProgress()) GhostTrack::rideAheadCurrent(kGhostRideAheadSlice);
            },
            nullptr, 0.0f, engine::Scheduler::REPEAT_FOREVER, 0.0f, false, kGhostRideAheadKey);
        return true;
    });
    return parts;
}

GameApp::~GameApp()
{
    // Its world's nodes go while the engine is still there.
    GhostTrack::clear();
}

void GameApp::applicationDidEnterBackground()
{
    // Comes before the director stops, so the overlay is already up when the player returns. On
    // other screens there is no run to hold, and stopping the engine and the sound is enough.
    if (GameScene* game = runInProgress()) game->pauseGame(false);
    auto* director = engine::Director::getInstance();
    director->pause();
    director->stopAnimation();
    SoundManager::getInstance()->pauseAll();
}

void GameApp::applicationWillEnterForeground()
{
    auto* director = engine::Director::getInstance();
    // A run behind the overlay still counts as in progress: it has started and is not over.
    if (runInProgress()) {
        // The pause overlay resumes the engine and the music when the player answers it.
        director->pause();
    } else {
        director->resume();
        SoundManager::getInstance()->resumeAll();
    }
    // Needed in both cases, since going to the background stopped the animation whatever the
    // screen.
    director->startAnimation();
}
