// Frame cost of a sprite scene on the null backend: 500 sprites from one atlas, all moved every
// frame, then walked and batched by the renderer.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "SpriteScene.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/backends/null/NullRenderBackend.h"

using namespace engine;

namespace {

// Each call of the benchmark overwrites this, so main prints the figure of the last call.
std::size_t gBatchesPerFrame = 0;

void BM_SpriteSceneFrame(benchmark::State& state)
{
    Director* director = Director::getInstance();
    director->reset();
    NullRenderBackend backend;
    director->setOpenGLView(HeadlessGLView::create("bench", Size(640.0f, 960.0f)));
    director->getOpenGLView()->setDesignResolutionSize(320.0f, 480.0f, ResolutionPolicy::FIXED_WIDTH);
    director->setContentScaleFactor(2.0f);
    director->setRenderBackend(&backend);

    // The constructor runs the scene and draws one frame, so the view, scale factor and backend
    // have to be set by now. That first frame stays outside the timed loop.
    SpriteScene scene;
    for (auto _ : state) {
        scene.drift();
        director->mainLoop();
    }
    gBatchesPerFrame = director->getRenderer()->getBatchCount();
    // kIsRate divides by the elapsed seconds and kInvert turns the result over: 1000 iterations in
    // 0.2 s give 0.001 / 0.2 = 0.005, inverted 200 microseconds a frame.
    state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["batches"] = static_cast<double>(gBatchesPerFrame);
    state.counters["draw_calls"] = backend.getDrawCallsLastFrame();

    director->reset();
    // The backend is a local, so the Director must not keep its address once this function
    // returns.
    director->setRenderBackend(nullptr);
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
