// rolvena: picks the backends from the flags, then runs the game.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Game/BestReplayCheck.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/RecordingRules.h"
#include "Game/ReplayRider.h"
#include "Game/RunReplay.h"
#include "Game/ScreenPlayer.h"
#include "Game/TouchRecording.h"
#include "GameApp.h"
#include "Utils/RandomHelper.h"
#include "Utils/RunArchive.h"
#include "engine/assets/FileUtils.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"
#ifdef ROLVENA_HAS_DESKTOP
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"
#include "engine/platform/backends/sdl/SdlPlatform.h"
#endif

namespace {

constexpr const char* kTag = "rolvena";
constexpr engine::Size kHeadlessFrame{640.0f, 960.0f};  // pixels: the reference phone

/// ROLVENA_RESOURCES if set; else the installed tree next to the binary (bin/../share/rolvena);
/// else the source tree the binary was built from.
std::string resourceRoot()
{
    const char* overridden = std::getenv("ROLVENA_RESOURCES");
    if (overridden && *overridden) return overridden;
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = binary.parent_path() / ROLVENA_INSTALLED_RESOURCES;
        if (std::filesystem::is_directory(installed / "images", error)) return installed.lexically_normal().string();
    }
    return ROLVENA_RESOURCES_DIR;
}

/// The entry point's one line before the application exists.
void logEntry()
{
    engine::logDebug("main", "starting the game");
}

void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

TouchEvent::Kind kindOf(engine::GLView::TouchPhase phase)
{
    switch (phase) {
    case engine::GLView::TouchPhase::Began: return TouchEvent::Kind::Down;
    case engine::GLView::TouchPhase::Moved: return TouchEvent::Kind::Move;
    case engine::GLView::TouchPhase::Ended: return TouchEvent::Kind::Up;
    case engine::GLView::TouchPhase::Cancelled: return TouchEvent::Kind::Cancel;
    }
    return TouchEvent::Kind::Cancel;
}

engine::GLView::TouchPhase phaseOf(TouchEvent::Kind kind)
{
    switch (kind) {
    case TouchEvent::Kind::Down: return engine::GLView::TouchPhase::Began;
    case TouchEvent::Kind::Move: return engine::GLView::TouchPhase::Moved;
    case TouchEvent::Kind::Up: return engine::GLView::TouchPhase::Ended;
    default: return engine::GLView::TouchPhase::Cancelled;
    }
}

/// What drives the game besides the player: the autopilot, a replay, the recorder and the run log.
/// Frames are counted by the Director, so a window and a headless run number them alike.
class Session {
public:
    explicit Session(const CommandLineOptions& options) : options_(options) {}

    /// 0, or the exit status with the reason printed: 1 when a file cannot be opened, 2 when the
    /// recording to replay is not one.
    int open()
    {
        std::string error;
        if (!options_.replayPath.empty()) {
            const TouchReplayer::LoadResult loaded = replayer_.load(options_.replayPath, error);
            if (loaded != TouchReplayer::LoadResult::Loaded) {
                std::fprintf(stderr, "rolvena: --replay: %s\n", error.c_str());
                return loaded == TouchReplayer::LoadResult::Malformed ? 2 : 1;
            }
        }
        if (!options_.recordPath.empty()) {
            recorder_ = std::make_unique<TouchRecorder>();
            if (!recorder_->open(options_.recordPath, error)) {
                std::fprintf(stderr, "rolvena: --record: %s\n", error.c_str());
                return 1;
            }
        }
        if (!options_.autopilot.empty()) {
            ScreenPlayer::Options pilot;
            pilot.skill = options_.autopilot == "novice" ? Autopilot::Skill::Novice : Autopilot::Skill::Expert;
            pilot.seed = options_.seedGiven ? options_.seed : RandomHelper::freshSeed();
            pilot.runs = options_.runs;
            pilot.print = printLine;
            screenPlayer_ = std::make_unique<ScreenPlayer>(std::move(pilot));
        } else if (options_.replayPath.empty() && options_.seedGiven) {
            // A player's runs follow from the seed as the autopilot's do; without one each run
            // draws a fresh seed.
            RandomHelper::setRunSeedBase(options_.seed);
        }
        // Every run's seed is written down when its road is laid, so that a replay lays it again.
        if (recorder_) RandomHelper::setRunSeedObserver([this](uint32_t seed) { recordSeed(seed); });
        if (!options_.replayPath.empty() || (!screenPlayer_ && recorder_)) {
            runLog_.emplace(printLine);
        }
        return 0;
    }

    /// Called once the view exists.
    void attach(engine::GLView* view)
    {
        if (!recorder_) return;
        view->setTouchObserver([this](engine::GLView::TouchPhase phase, int id, const engine::Vec2& point) {
            TouchEvent event;
            event.kind = kindOf(phase);
            event.frame = currentFrame();
            event.id = id;
            event.point = point;
            recorder_->record(event);
        });
    }

    void beforeFrame()
    {
        engine::Director* director = engine::Director::getInstance();
        if (!attached_ && director->getOpenGLView()) {
            attach(director->getOpenGLView());
            attached_ = true;
        }
        const uint64_t frame = currentFrame();
        if (!options_.replayPath.empty()) {
            for (const TouchEvent& event : replayer_.eventsFor(frame)) {
                if (event.kind == TouchEvent::Kind::Seed) {
                    RandomHelper::setSeed(event.seed);  // the next run rides it
                } else {
                    director->getOpenGLView()->queueTouch(phaseOf(event.kind), event.id, event.point);
                }
            }
        }
        if (screenPlayer_) screenPlayer_->beforeFrame(frame);
    }

    void afterFrame()
    {
        ++framesRun_;
        if (screenPlayer_) screenPlayer_->afterFrame(currentFrame());
        if (runLog_) runLog_->observe();
        if (!options_.replayPath.empty() && replayer_.isDone()) {
            const bool riding = runLog_ && runLog_->framesRiding() > 0;
            const uint64_t now = currentFrame();
            if ((!riding && !isClearingRun() && now > replayer_.lastFrame()) ||
                now > replayer_.lastFrame() + RecordingRules::kTailFrames) {
                engine::Director::getInstance()->end();
            }
        }
    }

    /// Frames run; the Director's own count is gone once the platform has shut it down.
    uint64_t framesRun() const { return framesRun_; }

    void finish()
    {
        RandomHelper::setRunSeedObserver(nullptr);
        if (recorder_) recorder_->close();
        if (screenPlayer_) printLine(screenPlayer_->log().summary());
        if (runLog_ && !options_.replayPath.empty()) printLine(runLog_->summary());
    }

private:
    static uint64_t currentFrame() { return engine::Director::getInstance()->getTotalFrames(); }
    /// A crashed run stores its best distances only when it leaves for the result screen, seconds
    /// later; a replay that ended before would not leave the records the recorded session left.
    static bool isClearingRun()
    {
        engine::Director* director = engine::Director::getInstance();
        const auto* play = dynamic_cast<const GameScene*>(director->getRunningScene());
        return director->isInTransition() || (play && play->getIsGameOver());
    }
    void recordSeed(uint32_t seed)
    {
        if (!recorder_) return;
        TouchEvent event;
        event.kind = TouchEvent::Kind::Seed;
        event.frame = currentFrame();
        event.seed = seed;
        recorder_->record(event);
    }

    const CommandLineOptions& options_;
    TouchReplayer replayer_;
    std::unique_ptr<TouchRecorder> recorder_;
    std::unique_ptr<ScreenPlayer> screenPlayer_;
    std::optional<RunLog> runLog_;
    bool attached_ = false;
    uint64_t framesRun_ = 0;
};

/// What a launch hands the platform besides the frame size, which the flags give.
struct Launch {
    uint64_t maxFrames = 0;  // 0: until Director::end()
    std::function<void(uint64_t)> beforeFrame;
    std::function<void(uint64_t)> afterFrame;
    std::string screenshotPath;  // a window only
    bool logsEntry = true;
};

/// The --window size in pixels, else `otherwise`.
engine::Size frameSize(const CommandLineOptions& options, engine::Size otherwise)
{
    if (options.windowWidth <= 0) return otherwise;
    return engine::Size(static_cast<float>(options.windowWidth), static_cast<float>(options.windowHeight));
}

int launchHeadless(const CommandLineOptions& options, const Launch& launch)
{
    engine::HeadlessPlatform::Options platformOptions;
    platformOptions.frameSize = frameSize(options, kHeadlessFrame);
    platformOptions.maxFrames = launch.maxFrames;
    platformOptions.beforeFrame = launch.beforeFrame;
    platformOptions.afterFrame = launch.afterFrame;
    engine::NullRenderBackend renderBackend;  // headless: the frames are drawn nowhere
    engine::Director::getInstance()->setRenderBackend(&renderBackend);
    engine::HeadlessPlatform platform(platformOptions);
    if (launch.logsEntry) logEntry();
    GameApp app;
    const int status = platform.run(app);
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setRenderBackend(nullptr);
    engine::UserDefault::destroyInstance();  // flushes
    return status;
}

#ifdef ROLVENA_HAS_DESKTOP
int launchWindow(const CommandLineOptions& options, const Launch& launch)
{
    engine::SdlPlatform::Options platformOptions;
    platformOptions.frameSize = frameSize(options, engine::Size());
    platformOptions.maxFrames = launch.maxFrames;
    platformOptions.screenshotPath = launch.screenshotPath;
    platformOptions.beforeFrame = launch.beforeFrame;
    platformOptions.afterFrame = launch.afterFrame;
    engine::SdlPlatform platform(platformOptions);
    if (launch.logsEntry) logEntry();
    GameApp app;
    return platform.run(app);
}
#endif

Launch sessionLaunch(const CommandLineOptions& options, Session& session)
{
    Launch launch;
    launch.maxFrames = options.frames;
    launch.beforeFrame = [&](uint64_t) { session.beforeFrame(); };
    launch.afterFrame = [&](uint64_t) { session.afterFrame(); };
    return launch;
}

int runHeadless(const CommandLineOptions& options, Session& session)
{
    if (!options.screenshot.empty()) {
        std::fprintf(stderr, "rolvena: --screenshot needs a window (it draws nothing headless)\n");
        return 2;
    }
    return launchHeadless(options, sessionLaunch(options, session));
}

int runWindow(const CommandLineOptions& options, Session& session)
{
#ifdef ROLVENA_HAS_DESKTOP
    if (engine::SdlMixerAudioEngine* audio = engine::SdlMixerAudioEngine::create()) {
        engine::AudioEngine::setInstance(audio);
    }
    Launch launch = sessionLaunch(options, session);
    launch.screenshotPath = options.screenshot;
    const int status = launchWindow(options, launch);
    engine::AudioEngine::setInstance(new engine::NullAudioEngine());  // closes the device, before SDL goes
    return status;
#else
    (void)options;
    (void)session;
    std::fprintf(stderr, "rolvena: this build has no window; run it with --headless\n");
    return 1;
#endif
}

/// Launches the game and, before its first frame (the resources are loaded by then), runs `check`
/// instead of playing; its result is the exit status. Headless, unless a --window size is given
/// without --headless: then in that window.
int runCheck(const CommandLineOptions& options, const std::function<int()>& check)
{
    int status = 1;
    bool done = false;
    Launch launch;
    launch.logsEntry = false;
    launch.beforeFrame = [&](uint64_t) {
        if (done) return;
        done = true;
        status = check();
        engine::Director::getInstance()->end();
    };
#ifdef ROLVENA_HAS_DESKTOP
    if (!options.headless && options.windowWidth > 0) {
        const int launched = launchWindow(options, launch);
        return done ? status : launched;
    }
#endif
    const int launched = launchHeadless(options, launch);
    return done ? status : launched;
}

int verifyFile(const CommandLineOptions& options)
{
    RunReplay replay;
    std::string error;
    if (!RunReplayParser::load(options.verifyPath, replay, error)) {
        std::fprintf(stderr, "rolvena: %s\n", error.c_str());
        return 2;
    }
    return runCheck(options, [&] {
        const ReplayRider::Verdict verdict = ReplayRider::verify(replay);
        printLine(verdict.line);
        return verdict.verified ? 0 : 1;
    });
}

int verifyBest(const CommandLineOptions& options)
{
    return runCheck(options, [] { return verifyBestReplays(printLine) ? 0 : 1; });
}

int exportBest(const CommandLineOptions& options)
{
    const std::optional<RunReplay> best = RunArchive::getBestReplay();
    engine::UserDefault::destroyInstance();
    if (!best) {
        std::fprintf(stderr, "rolvena: no best run stored\n");
        return 1;
    }
    std::FILE* out = std::fopen(options.exportBestPath.c_str(), "w");
    const std::string text = best->format();
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && std::fclose(out) != 0) return 1;
    if (!written) {
        std::fprintf(stderr, "rolvena: cannot write %s\n", options.exportBestPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLineOptions options;
    std::string error = parseCommandLine(argc, argv, options);
    if (error.empty() && !options.help) error = checkCommandLine(options);
    if (!error.empty()) {
        std::fprintf(stderr, "rolvena: %s\n%s", error.c_str(), commandLineUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (!options.autopilot.empty() && !options.replayPath.empty()) {
        std::fprintf(stderr, "rolvena: --autopilot and --replay both drive the game; choose one\n");
        return 2;
    }
    const int tools = !options.verifyPath.empty() + !options.exportBestPath.empty() + options.verifyBest;
    if (tools > 1 || (tools == 1 && (!options.autopilot.empty() || !options.replayPath.empty()))) {
        std::fprintf(stderr, "rolvena: --verify, --export-best and --verify-best run alone; choose one\n");
        return 2;
    }

    // Debug lines are for developers; a player's terminal gets information and errors only.
    engine::setLogLevel(options.verbose ? engine::LogPriority::Debug : engine::LogPriority::Info);

    // The backends that every kind of run shares; a window replaces the silent audio with a device.
    engine::AudioEngine::setInstance(new engine::NullAudioEngine());
    // Labels are measured with the real font in every run: layouts depend on their sizes.
    engine::FontBackend::setInstance(std::make_unique<engine::SdlTtfFontBackend>());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(resourceRoot());
    engine::logDebug(kTag, "resources in %s", resourceRoot().c_str());
    files->setWritablePath(options.dataDir);
    GameWorld::setDevSwitches(
        {.rocks = !options.noRocks, .forcedPiece = options.piece, .debugDrawMode = options.debugPhysics});
    if (!options.verifyPath.empty()) return verifyFile(options);
    if (!options.exportBestPath.empty()) return exportBest(options);
    if (options.verifyBest) return verifyBest(options);
    if (!options.ghostSetting.empty()) {
        GhostRider::setStoredChoice(options.ghostSetting == "on");
        engine::UserDefault::getInstance()->flush();
    }
    GhostRider::setEnabledForLaunch(options.ghost);

    Session session(options);
    if (const int status = session.open(); status != 0) return status;
    const int status = options.headless ? runHeadless(options, session) : runWindow(options, session);
    session.finish();
    engine::log(engine::LogPriority::Debug, kTag, "%llu frames", static_cast<unsigned long long>(session.framesRun()));
    return status;
}
