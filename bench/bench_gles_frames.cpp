// The real OpenGL ES 2 renderer on SDL's offscreen driver: the frame cost of a scene of 500
// sprites from one atlas, start-up to the game's first frame drawn, and the game's own screens
// (title, then a ride with the autopilot) with the peak memory after them. Times are the main
// thread's; Mesa's software rasteriser works in threads of its own (two, unless LP_NUM_THREADS
// says otherwise), and a ride frame's work time waits for them with glFinish.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/ScreenPlayer.h"
#include "GameApp.h"
#include "Screens/TitleLayer.h"
#include "SpriteScene.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/Image.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

namespace {

struct Figures {
    int drawCalls = 0;
    int vertices = 0;
};
Figures gSprites;
Figures gRide;
double gStartupMs = 0.0;
uint64_t gDecodedBeforeFirstFrame = 0;
std::string gDriver;  // the GL renderer of the ride and how the backend draws on it

/// What the GLES2 backend's counters saw over the frames of one screen.
struct ScreenFigures {
    int frames = 0;
    int maxDrawCalls = 0;
    double blendedScreens = 0.0;  // summed over the frames
    double maxBlendedScreens = 0.0;
    uint64_t peakTextureBytes = 0;
    uint64_t uploadedBytes = 0;  // textures and glyph regions sent to the GPU during these frames
    int uploadFrames = 0;
    std::vector<double> workMs;
    std::vector<double> crossFadeMs;  // the frames of a scenery cross-fade, also in workMs
    std::vector<double> otherMs;      // the rest
    std::vector<int> drawCalls;

    void add(const Gles2RenderBackend& backend, double ms, uint64_t uploadedBefore, bool crossFade = false)
    {
        const Gles2Counters& c = backend.getCounters();
        if (c.uploadedBytes > uploadedBefore) {
            uploadedBytes += c.uploadedBytes - uploadedBefore;
            ++uploadFrames;
        }
        const double screens = c.blendedPixels / backend.getViewportPixels();
        ++frames;
        maxDrawCalls = std::max(maxDrawCalls, c.drawCalls);
        blendedScreens += screens;
        maxBlendedScreens = std::max(maxBlendedScreens, screens);
        peakTextureBytes = std::max(peakTextureBytes, c.liveTextureBytes);
        workMs.push_back(ms);
        (crossFade ? crossFadeMs : otherMs).push_back(ms);
        drawCalls.push_back(c.drawCalls);
    }
    int medianDrawCalls() const
    {
        if (drawCalls.empty()) return 0;
        std::vector<int> sorted = drawCalls;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double meanBlendedScreens() const { return frames ? blendedScreens / frames : 0.0; }
    double percentileMs(double p) const { return percentile(workMs, p); }
    static double percentile(std::vector<double> ms, double p)
    {
        if (ms.empty()) return 0.0;
        std::sort(ms.begin(), ms.end());
        const auto at = static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1) + 0.5);
        return ms[at];
    }
};
ScreenFigures gRiding;
ScreenFigures gTitle;
constexpr int kTitleSettleFrames = 2;  // past the first frames, which upload the atlas

// The cast gives null when another kind of scene, or none, is running, so this can be asked after
// any frame.
bool riding()
{
    auto* game = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
    return game && game->getIsGameStart() && !game->getIsGameOver();
}

bool sceneryFading()
{
    auto* game = dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene());
    return game && game->getGameLayer() && game->getGameLayer()->sceneryFading();
}

bool onTitle()
{
    return dynamic_cast<TitleLayer*>(Director::getInstance()->getRunningScene()) != nullptr;
}

/// A 640 x 960 window with a backend installed in the Director, for the life of a benchmark.
class GlesStage {
public:
    // If the window can't be created, the constructor stops early and backend_ stays null. Callers
    // therefore check ready() before they use backend().
    GlesStage()
    {
        // The last argument 0 keeps a value already in the environment, so both settings can be
        // chosen from outside. They are set before the window is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        Director::getInstance()->reset();
        view_ = SdlGLView::create("bench", Size(640.0f, 960.0f), false);
        if (!view_) return;
        Director::getInstance()->setOpenGLView(view_.get());
        restartBackend();
    }
    // Takes things down in reverse: the Director is reset while the backend is still installed,
    // then lets go of the backend before it is destroyed. The view goes last, released with view_
    // after this body, because the backend was built on it.
    ~GlesStage()
    {
        Director* director = Director::getInstance();
        director->reset();
        director->setRenderBackend(nullptr);
        backend_.reset();
        director->setOpenGLView(nullptr);
        UserDefault::destroyInstance();
    }
    bool ready() const { return backend_ != nullptr; }
    Gles2RenderBackend& backend() { return *backend_; }
    /// A fresh backend: nothing uploaded yet.
    void restartBackend()
    {
        // The Director lets go of the old backend first, as the assignment below destroys it.
        Director::getInstance()->setRenderBackend(nullptr);
        backend_ = std::make_unique<Gles2RenderBackend>(view_.get());
        Director::getInstance()->setRenderBackend(backend_.get());
    }

private:
    // Declared before backend_ so that it is destroyed after it.
    RefPtr<SdlGLView> view_;
    std::unique_ptr<Gles2RenderBackend> backend_;
};

/// The game's resources and a fresh writable folder.
bool useGameFiles(benchmark::State& state)
{
    // Runs once per process, so the benchmarks that use the game's files share one folder. mkdtemp
    // writes the final name into the array; an empty string records a failure, and later calls
    // then skip too.
    static std::string dir = [] {
        char name[] = "/tmp/rolvena-bench-XXXXXX";
        return std::string(mkdtemp(name) ? name : "");
    }();
    if (dir.empty()) {
        state.SkipWithError("no temporary directory");
        return false;
    }
    FileUtils::getInstance()->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
    FileUtils::getInstance()->setWritablePath(dir);
    return true;
}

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
    // Built after the view, scale factor and backend are set, because its constructor already
    // draws a frame.
    SpriteScene scene;
    for (auto _ : state) {
        scene.drift();
        director->mainLoop();
    }
    // Read after the loop, so these are the counts of the last frame alone.
    gSprites = {stage.backend().getDrawCallsLastFrame(), stage.backend().getVerticesLastFrame()};
    state.counters["draw_calls"] = gSprites.drawCalls;
    state.counters["vertices"] = gSprites.vertices;
}
BENCHMARK(BM_GlesSpriteScene)->Unit(benchmark::kMicrosecond);

void BM_GlesStartupToFirstFrame(benchmark::State& state)
{
    if (!useGameFiles(state)) return;
    GlesStage stage;
    if (!stage.ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    Director* director = Director::getInstance();
    double totalMs = 0.0;
    bool first = true;
    for (auto _ : state) {
        // A fresh director and backend each time: no texture or frame is cached from the last launch.
        director->reset();
        UserDefault::destroyInstance();
        stage.restartBackend();
        // decodedBytes is a running total, so the launch's share is the difference. Like the
        // teardown above, this is done before the clock starts.
        const uint64_t decodedBefore = Image::decodedBytes();
        const auto start = std::chrono::steady_clock::now();
        GameApp app;
        app.applicationDidFinishLaunching();
        director->mainLoop();
        // GL calls may return before the drawing is done; waiting here puts the rasteriser's work
        // into the measured time.
        glFinish();
        if (first) gDecodedBeforeFirstFrame = Image::decodedBytes() - decodedBefore;
        first = false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The benchmark is registered with UseManualTime, so this is the time it reports; the
        // reset and the new backend are left out.
        state.SetIterationTime(seconds);
        totalMs += seconds * 1e3;
    }
    // The mean over the launches: 5 launches taking 600 ms together give 120 ms.
    gStartupMs = totalMs / static_cast<double>(state.iterations());
    state.counters["ms_to_first_frame"] = gStartupMs;
}
BENCHMARK(BM_GlesStartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GlesGameRide(benchmark::State& state)
{
    if (!useGameFiles(state)) return;
    GlesStage stage;
    if (!stage.ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    GameApp app;
    app.applicationDidFinishLaunching();
    ScreenPlayer::Options options;
    options.runs = 1000000;  // keeps riding: title, ride, result, retry, ...
    ScreenPlayer player(options);
    Director* director = Director::getInstance();
    uint64_t frame = 0;
    int titleFrames = 0;
    // One line per ride frame (work ms, blended screens, draw calls, bytes uploaded, texture bytes on the
    // GPU, opaque screens, 1 in a scenery cross-fade), for a closer look.
    const char* logPath = std::getenv("ROLVENA_BENCH_FRAME_LOG");
    FILE* log = logPath ? std::fopen(logPath, "w") : nullptr;
    for (auto _ : state) {
        player.beforeFrame(frame);
        const uint64_t uploadedBefore = stage.backend().getCounters().uploadedBytes;
        const auto start = std::chrono::steady_clock::now();
        director->mainLoop();
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (riding()) {
            const bool fading = sceneryFading();
            gRiding.add(stage.backend(), ms, uploadedBefore, fading);
            const Gles2Counters& c = stage.backend().getCounters();
            if (log) {
                std::fprintf(log, "%llu %.2f %.2f %d %llu %llu %.3f %d\n", static_cast<unsigned long long>(frame), ms,
                             c.blendedPixels / stage.backend().getViewportPixels(), c.drawCalls,
                             static_cast<unsigned long long>(c.uploadedBytes - uploadedBefore),
                             static_cast<unsigned long long>(c.liveTextureBytes),
                             c.opaquePixels / stage.backend().getViewportPixels(), fading ? 1 : 0);
            }
        }
        if (onTitle() && ++titleFrames > kTitleSettleFrames) gTitle.add(stage.backend(), ms, uploadedBefore);
        player.afterFrame(frame);
        ++frame;
    }
    if (log) std::fclose(log);
    gRide = {stage.backend().getDrawCallsLastFrame(), stage.backend().getVerticesLastFrame()};
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gDriver =
        std::string(renderer ? renderer : "unknown") +
        (stage.backend().getDriverProfile().blueFirstTextures ? "; textures blue-first" : "; textures red-first") +
        (stage.backend().getDriverProfile().highpFragments ? "; highp fragments" : "; mediump fragments");
    state.counters["draw_calls"] = gRide.drawCalls;
    state.counters["vertices"] = gRide.vertices;
}
// 3600 frames: a minute of play, through the title and into the ride.
BENCHMARK(BM_GlesGameRide)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace

int main(int argc, char** argv)
{
    FontBackend::setInstance(std::make_unique<SdlTtfFontBackend>());
    AudioEngine::setInstance(new NullAudioEngine());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("start-up to first frame: %.1f ms\n", gStartupMs);
    std::printf("peak memory after a minute of play: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("game screens (last frame): draw calls %d, vertices %d\n", gRide.drawCalls, gRide.vertices);
    std::printf("500 sprites: vertices per frame: %d\n", gSprites.vertices);
    std::printf("draw calls per frame: %d\n", gSprites.drawCalls);
    std::printf("riding frames measured: %d, title frames: %d\n", gRiding.frames, gTitle.frames);
    std::printf("ride drawn by: %s\n", gDriver.c_str());
    std::printf("blended screens per frame: %.2f (most in one frame %.2f; title %.2f)\n", gRiding.meanBlendedScreens(),
                gRiding.maxBlendedScreens, gTitle.meanBlendedScreens());
    std::printf("draw calls per ride frame: %d (most in one frame %d)\n", gRiding.medianDrawCalls(),
                gRiding.maxDrawCalls);
    std::printf("draw calls per title frame: %d\n", gTitle.maxDrawCalls);
    std::printf("decoded bytes before first frame: %llu\n", static_cast<unsigned long long>(gDecodedBeforeFirstFrame));
    std::printf("live texture bytes riding: %llu\n", static_cast<unsigned long long>(gRiding.peakTextureBytes));
    std::printf("frame work ms p99 (640x960): %.1f (median %.1f)\n", gRiding.percentileMs(0.99),
                gRiding.percentileMs(0.5));
    // The cross-fades of the scenery draw two pictures over most of the screen: they decide the p99.
    std::printf("frame work ms in cross-fades: %zu frames, median %.1f, p90 %.1f; other frames p99 %.1f\n",
                gRiding.crossFadeMs.size(), ScreenFigures::percentile(gRiding.crossFadeMs, 0.5),
                ScreenFigures::percentile(gRiding.crossFadeMs, 0.9), ScreenFigures::percentile(gRiding.otherMs, 0.99));
    std::printf("texture bytes uploaded riding: %llu in %d frames\n",
                static_cast<unsigned long long>(gRiding.uploadedBytes), gRiding.uploadFrames);
    std::printf("startup to first frame ms: %.1f\n", gStartupMs);
    return 0;
}
