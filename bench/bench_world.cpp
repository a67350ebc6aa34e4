// Frame cost of a headless run against its physics step: the play scene with the expert autopilot
// riding for 3,600 frames (a minute of play), on the null render and audio backends. Each frame is
// timed whole (input, actions, every update, drawing, pool), its update phase is timed by the
// Director, and b2World::Step inside it by the world, so all figures come from the same frames.
// The same ride beside the ghost of a stored best run gives the ghost's cost in a ride frame, its
// run ridden ahead beforehand (as the title and result screens do) timed on its own; the expert's
// runs give the size of their replays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Autopilot.h"
#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/GhostTrack.h"
#include "Game/Object/CarSprite.h"
#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/RoadSprite.h"
#include "Game/ReplayRider.h"
#include "Game/RideViewBuilder.h"
#include "Game/ScreenPlayer.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RandomHelper.h"
#include "Utils/RunArchive.h"
#include "Utils/SoundManager.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {

constexpr int kRideFrames = 3600;
constexpr uint32_t kFirstSeed = 1;
const Vec2 kTouchPoint(160.0f, 200.0f);

struct Totals {
    double frameSeconds = 0.0;
    double updateSeconds = 0.0;  // the frame's update phase: input, actions, updates, timers
    double stepSeconds = 0.0;
    long long ghostSteps = 0;  // steps the ghost's world took within the ride frames
    long long frames = 0;
    int runs = 0;
};
Totals gTotals;
Totals gGhostTotals;
Totals gPlainTotals;                // the same rides without the ghost, in turns with them
constexpr uint32_t kGhostSeed = 3;  // an expert run of well over a minute: the ghost rides every timed frame
constexpr int kReplaySizeRuns = 5;
struct ReplaySize {
    std::size_t bytes = 0;
    long long steps = 0;
};
ReplaySize gReplaySize;
struct RideAhead {
    double seconds = 0.0;
    long long steps = 0;
    std::size_t bytes = 0;  // of the tracks' poses
};
RideAhead gRideAhead;

/// The launch a headless run does, minus the title screen.
class HeadlessGame {
public:
    HeadlessGame()
    {
        setLogSink([](LogPriority, const std::string&, const std::string&) {});
        // As the binary runs without --verbose: debug lines are dropped before they are formatted.
        // ROLVENA_BENCH_DEBUG_LOG=1 formats them too (into the sink above), as --verbose would.
        const char* debugLog = std::getenv("ROLVENA_BENCH_DEBUG_LOG");
        setLogLevel(debugLog && *debugLog == '1' ? LogPriority::Debug : LogPriority::Info);
        Director* director = Director::getInstance();
        director->reset();
        director->setOpenGLView(HeadlessGLView::create("bench", Size(640.0f, 960.0f)));
        director->setContentScaleFactor(2.0f);
        director->setAnimationInterval(1.0 / 60.0);
        director->getOpenGLView()->setDesignResolutionSize(320.0f, 480.0f, ResolutionPolicy::FIXED_WIDTH);
        director->setRenderBackend(&backend_);
        audio_ = new NullAudioEngine();
        AudioEngine::setInstance(audio_);

        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
        files->setSearchPaths({"particle", "images", "data", "fonts", "sounds"});
        std::string pattern = (std::filesystem::temp_directory_path() / "rolvena-bench-XXXXXX").string();
        writable_ = mkdtemp(pattern.data()) ? pattern + "/" : "/tmp/";
        files->setWritablePath(writable_);
        UserDefault::setFilePath("");
        UserDefault::destroyInstance();
        SoundManager::destroyInstance();
        for (const char* atlas :
             {"main_gameimage_1.plist", "main_gameimage_2.plist", "main_gameimage_load_1.plist",
              "main_gameimage_load_2.plist", "main_gameimage_load_3.plist", "help_gameimage.plist"}) {
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
        }
        static const bool shapesLoaded = [] {
            for (const char* shapes : {"player.plist", "road_1.plist", "road_2.plist", "road_3.plist"}) {
                GB2ShapeCache::sharedGB2ShapeCache()->addShapesWithFile(shapes, 1.0f, 1.0f);
            }
            return true;
        }();
        (void)shapesLoaded;
    }

    ~HeadlessGame()
    {
        GhostTrack::clear();
        Director* director = Director::getInstance();
        director->reset();
        director->setRenderBackend(nullptr);
        director->setOpenGLView(nullptr);
        SoundManager::destroyInstance();
        UserDefault::destroyInstance();
        AudioEngine::setInstance(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(writable_, ignored);
        setLogSink({});
        setLogLevel(LogPriority::Debug);
    }

    /// A new play scene with its run started (none of it timed).
    void startRun(uint32_t seed, Autopilot::Skill skill = Autopilot::Skill::Expert)
    {
        RandomHelper::setSeed(seed);
        pilot_ = Autopilot::create(skill, seed);
        Director* director = Director::getInstance();
        GameScene* scene = GameScene::createWithGameMode(GameMode::Normal);
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        director->mainLoop();
        director->mainLoop();
        queue(GLView::TouchPhase::Began);
        director->mainLoop();
        queue(GLView::TouchPhase::Ended);
        director->mainLoop();
        world_ = scene->getGameLayer()->getWorld();
        layer_ = scene->getGameLayer();
        down_ = false;
        frame_ = 0;
    }

    bool isRiding() const { return world_ && !world_->getCar()->getIsDead(); }
    const GameWorld& world() const { return *world_; }
    long long metres() const { return world_->getGameScene()->getScore(); }

    struct Timing {
        double frame = 0.0;
        double update = 0.0;
        double step = 0.0;
        uint32_t ghostSteps = 0;
    };
    /// One frame as a player plays it.
    Timing frame()
    {
        const bool want = pilot_->decide(buildRideView(*world_, frame_++));
        if (want != down_) {
            down_ = want;
            queue(down_ ? GLView::TouchPhase::Began : GLView::TouchPhase::Ended);
        }
        const GhostRider* ghost = layer_->getGhost();
        const uint32_t ghostSteps = ghost ? ghost->getTrack().getSteps() : 0;
        const auto start = std::chrono::steady_clock::now();
        Director::getInstance()->mainLoop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return {seconds, Director::getInstance()->getLastUpdateSeconds(), world_->getLastStepSeconds(),
                ghost ? ghost->getTrack().getSteps() - ghostSteps : 0};
    }

private:
    static void queue(GLView::TouchPhase phase)
    {
        Director::getInstance()->getOpenGLView()->queueTouch(phase, 0, kTouchPoint);
    }

    NullRenderBackend backend_;
    NullAudioEngine* audio_ = nullptr;  // owned by AudioEngine
    std::string writable_;
    std::unique_ptr<Autopilot> pilot_;
    GameWorld* world_ = nullptr;  // in the running scene
    GameLayer* layer_ = nullptr;
    bool down_ = false;
    int frame_ = 0;
};

/// kRideFrames timed frames from seed kFirstSeed on, a crash going on in a new run untimed.
Totals rideFrames(HeadlessGame& game)
{
    Totals totals;
    uint32_t seed = kFirstSeed;
    auto newRun = [&] {
        game.startRun(seed++);
        ++totals.runs;
    };
    newRun();
    for (int i = 0; i < kRideFrames; ++i) {
        if (!game.isRiding()) newRun();
        const HeadlessGame::Timing timing = game.frame();
        totals.frameSeconds += timing.frame;
        totals.updateSeconds += timing.update;
        totals.stepSeconds += timing.step;
        totals.ghostSteps += timing.ghostSteps;
    }
    totals.frames = kRideFrames;
    return totals;
}

/// rideFrames once per iteration.
Totals rideTimed(benchmark::State& state, HeadlessGame& game)
{
    Totals totals;
    for (auto _ : state) {
        const Totals ride = rideFrames(game);
        state.SetIterationTime(ride.frameSeconds);
        totals.frameSeconds += ride.frameSeconds;
        totals.updateSeconds += ride.updateSeconds;
        totals.stepSeconds += ride.stepSeconds;
        totals.frames += ride.frames;
        totals.runs += ride.runs;
    }
    return totals;
}

void BM_WorldRide(benchmark::State& state)
{
    HeadlessGame game;
    gTotals = rideTimed(state, game);
    const double frames = static_cast<double>(gTotals.frames);
    state.counters["us_per_frame"] = gTotals.frameSeconds / frames * 1e6;
    state.counters["us_per_step"] = gTotals.stepSeconds / frames * 1e6;
    state.counters["frame_over_step"] = gTotals.frameSeconds / gTotals.stepSeconds;
    state.counters["update_over_step"] = gTotals.updateSeconds / gTotals.stepSeconds;
    state.counters["runs"] = gTotals.runs;
}
BENCHMARK(BM_WorldRide)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// Rides `seed` to its crash untimed, as the expert; the world's replay of it.
RunReplay rideToCrash(HeadlessGame& game, uint32_t seed)
{
    game.startRun(seed);
    while (game.isRiding()) game.frame();
    return game.world().getReplay();
}

/// The best run's track built anew and ridden ahead to its end, in the slices the screens use.
void rideAhead()
{
    GhostTrack::clear();
    GhostTrack::chooseBest();
    GhostTrack* track = GhostTrack::current();
    if (!track) return;
    const auto start = std::chrono::steady_clock::now();
    while (!track->isRiddenOut()) track->rideAhead(std::chrono::milliseconds(2));
    gRideAhead.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gRideAhead.steps += track->getSteps();
    gRideAhead.bytes += track->bytes();
}

/// The ride with and without the ghost in turns, so that a busy machine weighs on both alike. The
/// ghost's track is ridden ahead before its turn, as the screens before a ride do.
void BM_WorldRideWithGhost(benchmark::State& state)
{
    HeadlessGame game;
    const RunReplay best = rideToCrash(game, kGhostSeed);
    RunArchive::transact([&] { RunArchive::setBestRun(1, RunArchive::addRun(best)); });
    PrivateUserDefault::setNormalBestScore(1, best.metres);
    gGhostTotals = Totals{};
    gPlainTotals = Totals{};
    gRideAhead = RideAhead{};
    for (auto _ : state) {
        for (bool ghost : {false, true}) {
            GhostRider::setEnabledForLaunch(ghost);
            if (ghost) rideAhead();
            const Totals ride = rideFrames(game);
            Totals& sum = ghost ? gGhostTotals : gPlainTotals;
            sum.frameSeconds += ride.frameSeconds;
            sum.stepSeconds += ride.stepSeconds;
            sum.ghostSteps += ride.ghostSteps;
            sum.frames += ride.frames;
            if (ghost) state.SetIterationTime(ride.frameSeconds);
        }
    }
    GhostTrack::clear();
    GhostRider::setEnabledForLaunch(false);
    state.counters["us_per_frame"] = gGhostTotals.frameSeconds / static_cast<double>(gGhostTotals.frames) * 1e6;
    state.counters["ghost_steps"] = best.steps;
}
BENCHMARK(BM_WorldRideWithGhost)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_ReplaySize(benchmark::State& state)
{
    HeadlessGame game;
    gReplaySize = ReplaySize{};
    for (auto _ : state) {
        for (int run = 1; run <= kReplaySizeRuns; ++run) {
            const RunReplay replay = rideToCrash(game, ScreenPlayer::runSeed(kFirstSeed, run));
            gReplaySize.bytes += replay.format().size();
            gReplaySize.steps += replay.steps;
        }
    }
    state.counters["bytes_per_minute"] =
        static_cast<double>(gReplaySize.bytes) * 3600.0 / static_cast<double>(gReplaySize.steps);
}
BENCHMARK(BM_ReplaySize)->Iterations(1)->Unit(benchmark::kMillisecond);

// --ride-stats: no timing, but what the autopilots achieve on seeds 1-20, seeded as
// `rolvena --headless --autopilot SKILL --seed S --runs 1` seeds its run, with where each run ended.
constexpr int kStatsSeeds = 20;
constexpr int kFrameLimit = 60 * 60 * 10;  // frames of riding, as the headless autopilot
constexpr int kSurvivedFrames = 180;       // a rock hit counts as survived if the run lasts 3 s more
constexpr float kPieceLength = 639.5f;     // points between the left edges of laid pieces
constexpr float kNearJoin = 50.0f;         // points either side of a join

struct RunEnd {
    long long metres = 0;
    int frames = 0;
    std::string reason;
    int pieceId = 0;
    float pieceX = -1.0f;  // the touching wheel (or the frame) from its piece's left edge, points
    int rockHits = 0;
    int rockHitsSurvived = 0;
    bool afterRock = false;  // ended within the survival time of a rock hit
};

/// The piece under world x, and x from its left edge; the newest piece wins where two overlap.
std::pair<const RoadSprite*, float> pieceAt(const GameWorld& world, float x)
{
    for (auto it = world.getRoads().rbegin(); it != world.getRoads().rend(); ++it) {
        const float left = (*it)->getPositionX();
        if (x >= left && x < left + kPieceLength) return {*it, x - left};
    }
    return {nullptr, -1.0f};
}

RunEnd rideOnce(HeadlessGame& game, uint32_t seed, Autopilot::Skill skill)
{
    game.startRun(ScreenPlayer::runSeed(seed, 1), skill);
    RunEnd end;
    std::vector<int> hits;
    std::size_t rocks = 0;
    while (game.isRiding() && end.frames < kFrameLimit) {
        game.frame();
        ++end.frames;
        const std::size_t now = game.world().getItems().size();
        if (now < rocks && game.isRiding()) hits.push_back(end.frames);
        rocks = now;
    }
    const GameWorld& world = game.world();
    end.metres = game.metres();
    end.rockHits = static_cast<int>(hits.size());
    if (game.isRiding()) {
        end.reason = "frame limit";
        end.rockHitsSurvived = end.rockHits;
        return end;
    }
    end.reason = world.getCrashReason();
    for (int hit : hits) {
        if (end.frames - hit >= kSurvivedFrames) ++end.rockHitsSurvived;
    }
    end.afterRock = !hits.empty() && end.frames - hits.back() < kSurvivedFrames;
    const CarSprite* car = world.getCar();
    float x = car->getPositionX();
    if (end.reason == "front wheel down") x = car->getWheelRightSprite()->getPositionX();
    if (end.reason == "tipped over") x = car->getWheelLeftSprite()->getPositionX();
    const auto [piece, local] = pieceAt(world, x);
    end.pieceId = piece ? piece->getID() : 0;
    end.pieceX = local;
    return end;
}

double median(std::vector<long long> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? static_cast<double>(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void rideStats(const char* title, Autopilot::Skill skill, bool rocks)
{
    GameWorld::setDevSwitches({.rocks = rocks});
    HeadlessGame game;
    std::printf("== %s: seeds 1-%d, at most %d frames\n", title, kStatsSeeds, kFrameLimit);
    std::vector<long long> metres;
    int atLimit = 0, hits = 0, survived = 0, crashes = 0, nearJoin = 0, afterRock = 0;
    int bins[8] = {};
    for (int seed = 1; seed <= kStatsSeeds; ++seed) {
        const RunEnd end = rideOnce(game, static_cast<uint32_t>(seed), skill);
        metres.push_back(end.metres);
        hits += end.rockHits;
        survived += end.rockHitsSurvived;
        std::printf("seed %2d: %5lld m, %5d frames, %-16s", seed, end.metres, end.frames, end.reason.c_str());
        if (end.reason == "frame limit") {
            ++atLimit;
        } else {
            ++crashes;
            afterRock += end.afterRock;
            const float fromJoin = std::min(end.pieceX, kPieceLength - end.pieceX);
            nearJoin += end.pieceX >= 0.0f && fromJoin < kNearJoin;
            if (end.pieceX >= 0.0f) ++bins[std::min(7, static_cast<int>(end.pieceX / 80.0f))];
            std::printf(" piece %2d at %5.1f pt%s", end.pieceId, end.pieceX, end.afterRock ? ", after a rock hit" : "");
        }
        std::printf(", rock hits %d (survived %d)\n", end.rockHits, end.rockHitsSurvived);
    }
    std::printf("median %.1f m; %d of %d at the frame limit\n", median(metres), atLimit, kStatsSeeds);
    if (rocks)
        std::printf("rock hits %d, survived %d (%.0f %%)\n", hits, survived, hits ? 100.0 * survived / hits : 0.0);
    if (crashes > 0) {
        std::printf("crashes %d: %d within %.0f pt of a join (%.0f %% by chance), %d right after a rock hit\n", crashes,
                    nearJoin, kNearJoin, 100.0 * 2.0 * kNearJoin / kPieceLength, afterRock);
        std::printf("crash place along the piece, 80-point bins:");
        for (int bin : bins) std::printf(" %d", bin);
        std::printf("\n");
    }
    GameWorld::resetDevSwitches();
}

}  // namespace

int main(int argc, char** argv)
{
    FontBackend::setInstance(std::make_unique<SdlTtfFontBackend>());
    AudioEngine::setInstance(new NullAudioEngine());
    if (argc > 1 && std::string(argv[1]) == "--ride-stats") {
        rideStats("expert, no rocks", Autopilot::Skill::Expert, false);
        rideStats("expert, rocks", Autopilot::Skill::Expert, true);
        rideStats("novice, rocks", Autopilot::Skill::Novice, true);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gTotals.frames == 0 || gTotals.stepSeconds <= 0.0) return 1;
    const double frames = static_cast<double>(gTotals.frames);
    std::printf("world ride: %lld frames in %d runs, %.1f us per frame, %.1f us per physics step\n", gTotals.frames,
                gTotals.runs, gTotals.frameSeconds / frames * 1e6, gTotals.stepSeconds / frames * 1e6);
    std::printf(
        "world ride: %.1f us per frame's update phase (input, actions, updates), %.1f us drawing and the rest\n",
        gTotals.updateSeconds / frames * 1e6, (gTotals.frameSeconds - gTotals.updateSeconds) / frames * 1e6);
    std::printf("whole frame (update and draw list) / physics step: %.2f\n",
                gTotals.frameSeconds / gTotals.stepSeconds);
    if (gGhostTotals.frames > 0) {
        // Its track ridden ahead, a ride frame only looks the ghost's pose up; riding ahead is paid
        // on the screens before the ride, and shown here in full.
        const double ghostFrames = static_cast<double>(gGhostTotals.frames);
        std::printf(
            "ghost: %.1f us per frame more than without (a plain frame %.1f us), %lld ghost world steps in "
            "its %lld ride frames\n",
            (gGhostTotals.frameSeconds - gPlainTotals.frameSeconds) / ghostFrames * 1e6,
            gPlainTotals.frameSeconds / ghostFrames * 1e6, gGhostTotals.ghostSteps, gGhostTotals.frames);
        std::printf("ghost / no ghost: %.2f\n", gGhostTotals.frameSeconds / gPlainTotals.frameSeconds);
        if (gRideAhead.steps > 0) {
            const double minutes = static_cast<double>(gRideAhead.steps) / 3600.0;
            std::printf("ghost ride-ahead ms per minute of run: %.1f\n", gRideAhead.seconds * 1e3 / minutes);
            std::printf("ghost track bytes per minute of run: %.0f\n", static_cast<double>(gRideAhead.bytes) / minutes);
        }
    }
    if (gReplaySize.steps > 0) {
        std::printf("replay bytes per minute: %.0f\n",
                    static_cast<double>(gReplaySize.bytes) * 3600.0 / static_cast<double>(gReplaySize.steps));
    }
    std::printf("frame update / physics step: %.2f\n", gTotals.updateSeconds / gTotals.stepSeconds);
    return 0;
}
