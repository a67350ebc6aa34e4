// Start-up to the first frame drawn, through the real OpenGL ES 2 renderer on SDL's offscreen
// driver: the game's launch (atlases decoded and uploaded, shapes, sounds preloaded on the null
// audio engine) and the title's first frame. Then a minute of riding, and the peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AutoPlayer.h"
#include "GameApp.h"
#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {

constexpr int kRideFrames = 3600;
double gStartupMs = 0.0;
long gPeakKb = 0;

void BM_GlesStartupToFirstFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char dir[] = "/tmp/rolvena-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    FileUtils::getInstance()->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
    FileUtils::getInstance()->setWritablePath(dir);
    RefPtr<SdlGLView> view = SdlGLView::create("bench", Size(640.0f, 960.0f), false);
    if (!view) {
        state.SkipWithError("no GL context");
        return;
    }
    Director* director = Director::getInstance();
    double totalMs = 0.0;
    for (auto _ : state) {
        // A fresh director and backend each time: no texture or frame is cached from the last launch.
        director->reset();
        auto backend = std::make_unique<Gles2RenderBackend>(view.get());
        director->setOpenGLView(view.get());
        director->setRenderBackend(backend.get());
        const auto start = std::chrono::steady_clock::now();
        GameApp app;
        app.applicationDidFinishLaunching();
        director->mainLoop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        totalMs += seconds * 1e3;
        director->reset();
        director->setRenderBackend(nullptr);
        UserDefault::destroyInstance();
    }
    gStartupMs = totalMs / static_cast<double>(state.iterations());
    state.counters["ms_to_first_frame"] = gStartupMs;

    // A minute of play on top, then the most memory the process has held.
    auto backend = std::make_unique<Gles2RenderBackend>(view.get());
    director->setRenderBackend(backend.get());
    GameApp app;
    app.applicationDidFinishLaunching();
    AutoPlayer::Options options;
    options.runs = 1000000;
    AutoPlayer player(options);
    for (uint64_t frame = 0; frame < kRideFrames; ++frame) {
        player.beforeFrame(frame);
        director->mainLoop();
        player.afterFrame(frame);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    gPeakKb = usage.ru_maxrss;
    state.counters["peak_rss_mb"] = static_cast<double>(gPeakKb) / 1024.0;
    director->reset();
    director->setRenderBackend(nullptr);
    backend.reset();
    director->setOpenGLView(nullptr);
    UserDefault::destroyInstance();
}
BENCHMARK(BM_GlesStartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("start-up to first frame: %.1f ms\n", gStartupMs);
    std::printf("peak memory after a minute of play: %.1f MB\n", static_cast<double>(gPeakKb) / 1024.0);
    return 0;
}
