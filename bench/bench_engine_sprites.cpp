// Frame cost of a sprite scene on the null backend: 500 sprites from one atlas, all moved every
// frame, then walked and batched by the renderer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

using namespace engine;

namespace {

constexpr int kSpriteCount = 500;
constexpr int kFrameCount = 10;
constexpr int kFramePixels = 64;  // each frame is a 64 x 64 pixel cell of a 640 x 64 atlas
constexpr float kDrift = 0.5f;    // points per frame

std::size_t gBatchesPerFrame = 0;

std::vector<SpriteFrame*> makeAtlasFrames()
{
    const int width = kFramePixels * kFrameCount;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width * kFramePixels) * 4, 0xff);
    Texture2D* atlas = Texture2D::createWithPixels(width, kFramePixels, std::move(pixels), "bench_atlas");
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < kFrameCount; ++i) {
        const Rect cell(static_cast<float>(i * kFramePixels), 0.0f, kFramePixels, kFramePixels);
        SpriteFrame* frame = SpriteFrame::create(atlas, cell, false, Vec2::ZERO, cell.size);
        frame->retain();
        frames.push_back(frame);
    }
    return frames;
}

void BM_SpriteSceneFrame(benchmark::State& state)
{
    Director* director = Director::getInstance();
    director->reset();
    NullRenderBackend backend;
    director->setOpenGLView(HeadlessGLView::create("bench", Size(640.0f, 960.0f)));
    director->getOpenGLView()->setDesignResolutionSize(320.0f, 480.0f, ResolutionPolicy::FIXED_WIDTH);
    director->setContentScaleFactor(2.0f);
    director->setRenderBackend(&backend);

    std::vector<SpriteFrame*> frames = makeAtlasFrames();
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites;
    for (int i = 0; i < kSpriteCount; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrame(frames[i % kFrameCount]);
        sprite->setPosition(static_cast<float>(i % 20) * 16.0f, static_cast<float>(i / 20) * 19.0f);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    director->runWithScene(scene);
    director->mainLoop();

    float offset = 0.0f;
    for (auto _ : state) {
        offset += kDrift;
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            sprites[i]->setPosition(static_cast<float>(i % 20) * 16.0f + offset, sprites[i]->getPositionY());
        }
        director->mainLoop();
    }
    gBatchesPerFrame = director->getRenderer()->getBatchCount();
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["batches"] = static_cast<double>(gBatchesPerFrame);
    state.counters["draw_calls"] = backend.getDrawCallsLastFrame();

    director->reset();
    director->setRenderBackend(nullptr);
    for (SpriteFrame* frame : frames) frame->release();
}
BENCHMARK(BM_SpriteSceneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("sprite scene batches per frame: %zu\n", gBatchesPerFrame);
    return 0;
}
