// rolvena: picks the backends from the flags, then runs the game.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Game/GameScene.h"
#include "Game/RunReplay.h"
#include "GameApp.h"
#include "HttpRankingTransport.h"
#include "Platform/RankingBoardLayer.h"
#include "Platform/RankingChannel.h"
#include "ReplayCheck.h"
#include "Session.h"
#include "Utils/RunArchive.h"
#include "engine/assets/FileUtils.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/platform/backends/sdl/SdlPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"

namespace {

constexpr const char* kTag = "rolvena";
constexpr engine::Size kHeadlessFrame{640.0f, 960.0f};  // pixels: the reference phone

/// ROLVENA_RESOURCES if set; else the installed tree next to the binary (bin/../share/rolvena);
/// else the source tree the binary was built from.
std::string resourceRoot()
{
    // An empty ROLVENA_RESOURCES counts as unset, so it does not turn into an empty root path.
    const char* overridden = std::getenv("ROLVENA_RESOURCES");
    if (overridden && *overridden) return overridden;
    std::error_code error;
    // The error_code overloads do not throw: if the link cannot be read, or the installed tree
    // cannot be examined, the search falls through to the source tree.
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = binary.parent_path() / ROLVENA_INSTALLED_RESOURCES;
        // The images folder is the probe, so a share directory without it is passed over.
        // Normalizing removes the "..": /usr/bin/../share/rolvena is returned as
        // /usr/share/rolvena.
        if (std::filesystem::is_directory(installed / "images", error)) return installed.lexically_normal().string();
    }
    return ROLVENA_RESOURCES_DIR;
}

/// The entry point's one line before the application exists.
void logEntry()
{
    engine::logDebug("main", "starting the game");
}

// Also handed to ScreenPlayer and RunLog as their output callback. The flush makes each line
// appear at once even when stdout is a pipe, which would otherwise hold lines back until its
// buffer fills.
void printLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/// What a launch hands the platform besides the frame size, which the flags give.
struct Launch {
    uint64_t maxFrames = 0;  // 0: until Director::end()
    std::function<void(uint64_t)> beforeFrame;
    std::function<void(uint64_t)> afterFrame;
    std::string screenshotPath;  // a window only
    bool logsEntry = true;
    std::function<void()> beforeShutdown;  // after the last frame, while the settings are open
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
    if (launch.beforeShutdown) launch.beforeShutdown();
    engine::Director::getInstance()->reset();
    engine::Director::getInstance()->setRenderBackend(nullptr);
    engine::UserDefault::destroyInstance();  // flushes
    return status;
}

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
    const int status = platform.run(app);
    if (launch.beforeShutdown) launch.beforeShutdown();
    return status;
}

/// The world ranking of a launch with a server, in front of the desktop host.
struct Ranking {
    static constexpr int kTicketWaitMs = 3000;  // headless: a ticket's answer, before the next frame
    static constexpr int kShutdownMs = 3000;    // what is on its way when the game quits

    explicit Ranking(const std::string& server)
        : transport(server), view(transport, self), channel(*currentHostChannel(), transport, view, printLine)
    {
        self = &channel;
        setHostChannel(&channel);
    }
    ~Ranking() { setHostChannel(nullptr); }

    RankingChannel* self = nullptr;
    HttpRankingTransport transport;
    WindowRankingView view;
    RankingChannel channel;
};

/// --ranking and --ranking-name kept in the settings; the launch's ranking, if a server is kept.
/// 0, or the exit status with `error` set.
int openRanking(const CommandLineOptions& options, std::unique_ptr<Ranking>& ranking, std::string& error)
{
    if (options.ranking == "off") {
        RankingChannel::setStoredServer("");
    } else if (!options.ranking.empty()) {
        if (!HttpRankingTransport::isServerUrl(options.ranking, error)) return 2;
        RankingChannel::setStoredServer(options.ranking);
    }
    if (!options.rankingName.empty() && !RankingChannel::setName(options.rankingName)) {
        error = "--ranking-name: 1 to 20 characters, with no control, invisible or direction-changing ones";
        return 2;
    }
    const std::string server = RankingChannel::getStoredServer();
    if (server.empty() || !HttpRankingTransport::isServerUrl(server, error)) {
        error.clear();
        return 0;
    }
    ranking = std::make_unique<Ranking>(server);
    if (options.headless) ranking->channel.setWaitsForTickets(Ranking::kTicketWaitMs);
    engine::log(engine::LogPriority::Info, kTag, "world ranking at %s", server.c_str());
    return 0;
}

Launch sessionLaunch(const CommandLineOptions& options, Session& session, Ranking* ranking)
{
    Launch launch;
    launch.maxFrames = options.frames;
    launch.beforeFrame = [&session, ranking](uint64_t) {
        if (ranking) ranking->channel.poll();
        session.beforeFrame();
    };
    launch.afterFrame = [&](uint64_t) { session.afterFrame(); };
    if (ranking) launch.beforeShutdown = [ranking] { ranking->channel.finish(Ranking::kShutdownMs); };
    return launch;
}

int runHeadless(const CommandLineOptions& options, Session& session, Ranking* ranking)
{
    if (!options.screenshot.empty()) {
        std::fprintf(stderr, "rolvena: --screenshot needs a window (it draws nothing headless)\n");
        return 2;
    }
    return launchHeadless(options, sessionLaunch(options, session, ranking));
}

int runWindow(const CommandLineOptions& options, Session& session, Ranking* ranking)
{
    if (engine::SdlMixerAudioEngine* audio = engine::SdlMixerAudioEngine::create()) {
        engine::AudioEngine::setInstance(audio);
    }
    Launch launch = sessionLaunch(options, session, ranking);
    launch.screenshotPath = options.screenshot;
    const int status = launchWindow(options, launch);
    engine::AudioEngine::setInstance(new engine::NullAudioEngine());  // closes the device, before SDL goes
    return status;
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
    if (!options.headless && options.windowWidth > 0) {
        const int launched = launchWindow(options, launch);
        return done ? status : launched;
    }
    const int launched = launchHeadless(options, launch);
    return done ? status : launched;
}

/// --verify FILE or --verify-best; a file that is not a run replay is refused before the launch.
int checkReplays(const CommandLineOptions& options)
{
    ReplayCheck check(options);
    if (std::string error; !check.load(error)) {
        std::fprintf(stderr, "rolvena: %s\n", error.c_str());
        return 2;
    }
    return runCheck(options, [&] { return check.run(printLine) ? 0 : 1; });
}

int exportBest(const CommandLineOptions& options)
{
    GameScene::defineStoreChanges();  // a run an earlier launch kept next to the store is read too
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
    if (error = conflictingFlags(options); !error.empty()) {
        std::fprintf(stderr, "rolvena: %s\n", error.c_str());
        return 2;
    }
    applyLaunchFlags(options);

    // The backends that every kind of run shares; a window replaces the silent audio with a device.
    engine::AudioEngine::setInstance(new engine::NullAudioEngine());
    // Labels are measured with the real font in every run: layouts depend on their sizes.
    engine::FontBackend::setInstance(std::make_unique<engine::SdlTtfFontBackend>());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(resourceRoot());
    engine::logDebug(kTag, "resources in %s", resourceRoot().c_str());
    files->setWritablePath(options.dataDir);
    if (ReplayCheck::isAsked(options)) return checkReplays(options);
    if (!options.exportBestPath.empty()) return exportBest(options);

    Session session(options, printLine);
    if (const int status = session.open(error); status != 0) {
        std::fprintf(stderr, "rolvena: %s\n", error.c_str());
        return status;
    }
    std::unique_ptr<Ranking> ranking;
    if (const int status = openRanking(options, ranking, error); status != 0) {
        std::fprintf(stderr, "rolvena: %s\n", error.c_str());
        return status;
    }
    const int status =
        options.headless ? runHeadless(options, session, ranking.get()) : runWindow(options, session, ranking.get());
    ranking.reset();
    session.finish();
    engine::log(engine::LogPriority::Debug, kTag, "%llu frames", static_cast<unsigned long long>(session.framesRun()));
    return status;
}
