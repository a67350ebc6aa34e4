// Frame cost through the real OpenGL ES 2 renderer on SDL's offscreen driver: a scene of 500
// sprites from one atlas, and the game's own screens (title, then a ride with the autopilot).
// Times are the main thread's CPU time; Mesa's software rasteriser works in threads of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AutoPlayer.h"
#include "GameApp.h"
#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {

constexpr int kSpriteCount = 500;
constexpr int kCellPixels = 32;
constexpr int kCells = 8;

struct Figures {
    int drawCalls = 0;
    int vertices = 0;
};
Figures gSprites;
Figures gRide;

/// A 640 x 960 window with its backend installed in the Director, for the life of a benchmark.
class GlesStage {
public:
    GlesStage()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Director::getInstance()->reset();
        view_ = SdlGLView::create("bench", Size(640.0f, 960.0f), false);
        if (!view_) return;
        backend_ = std::make_unique<Gles2RenderBackend>(view_.get());
        Director* director = Director::getInstance();
        director->setOpenGLView(view_.get());
        director->setRenderBackend(backend_.get());
    }
    ~GlesStage()
    {
        Director* director = Director::getInstance();
        director->reset();
        director->setRenderBackend(nullptr);
        backend_.reset();
        director->setOpenGLView(nullptr);
    }
    bool ready() const { return backend_ != nullptr; }
    Gles2RenderBackend& backend() { return *backend_; }

private:
    RefPtr<SdlGLView> view_;
    std::unique_ptr<Gles2RenderBackend> backend_;
};

void BM_GlesSpriteScene(benchmark::State& state)
{
    GlesStage stage;
    if (!stage.ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    Director* director = Director::getInstance();
    director->getOpenGLView()->setDesignResolutionSize(320.0f, 480.0f, ResolutionPolicy::FIXED_WIDTH);
    director->setContentScaleFactor(2.0f);

    const int side = kCellPixels * kCells;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(side * side) * 4, 0xff);
    Texture2D* atlas = Texture2D::createWithPixels(side, side, std::move(pixels), "bench_atlas");
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites;
    for (int i = 0; i < kSpriteCount; ++i) {
        const Rect cell(static_cast<float>(i % kCells * kCellPixels), static_cast<float>(i / kCells % kCells * kCellPixels),
                        kCellPixels, kCellPixels);
        Sprite* sprite = Sprite::createWithSpriteFrame(SpriteFrame::create(atlas, cell, false, Vec2::ZERO, cell.size));
        sprite->setPosition(static_cast<float>(i % 20) * 16.0f, static_cast<float>(i / 20) * 19.0f);
        sprite->setRotation(static_cast<float>(i % 36) * 10.0f);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    director->runWithScene(scene);
    director->mainLoop();

    float drift = 0.0f;
    for (auto _ : state) {
        drift += 0.5f;
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            sprites[i]->setPositionX(static_cast<float>(i % 20) * 16.0f + drift);
        }
        director->mainLoop();
    }
    gSprites = {stage.backend().getDrawCallsLastFrame(), stage.backend().getVerticesLastFrame()};
    state.counters["draw_calls"] = gSprites.drawCalls;
    state.counters["vertices"] = gSprites.vertices;
}
BENCHMARK(BM_GlesSpriteScene)->Unit(benchmark::kMicrosecond);

void BM_GlesGameRide(benchmark::State& state)
{
    char dir[] = "/tmp/rolvena-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    FileUtils::getInstance()->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
    FileUtils::getInstance()->setWritablePath(dir);
    GlesStage stage;
    if (!stage.ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    GameApp app;
    app.applicationDidFinishLaunching();
    AutoPlayer::Options options;
    options.runs = 1000000;  // keeps riding: title, ride, result, retry, ...
    AutoPlayer player(options);
    Director* director = Director::getInstance();
    uint64_t frame = 0;
    for (auto _ : state) {
        player.beforeFrame(frame);
        director->mainLoop();
        player.afterFrame(frame);
        ++frame;
    }
    gRide = {stage.backend().getDrawCallsLastFrame(), stage.backend().getVerticesLastFrame()};
    state.counters["draw_calls"] = gRide.drawCalls;
    state.counters["vertices"] = gRide.vertices;
    UserDefault::destroyInstance();
}
// 3600 frames: a minute of play, through the title and into the ride.
BENCHMARK(BM_GlesGameRide)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("game screens (last frame): draw calls %d, vertices %d\n", gRide.drawCalls, gRide.vertices);
    std::printf("500 sprites: vertices per frame: %d\n", gSprites.vertices);
    std::printf("draw calls per frame: %d\n", gSprites.drawCalls);
    return 0;
}
