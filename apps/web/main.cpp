// rolvena for the browser: the page's query string holds the same flags as the desktop command
// line ("?autopilot=expert&seed=3"); the game runs on the browser's backends and host.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Game/BestReplayCheck.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/ReplayRider.h"
#include "Game/RunLog.h"
#include "Game/RunReplay.h"
#include "Game/ScreenPlayer.h"
#include "GameApp.h"
#include "Screens/PauseLayer.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RandomHelper.h"
#include "Utils/SoundManager.h"
#include "WebHost.h"
#include "WebReplay.h"
#include "engine/assets/FileUtils.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/web/WebPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/storage/UserDefault.h"

namespace {

constexpr const char* kTag = "rolvena";
constexpr const char* kResourceRoot = "/res";  // packed with the build (rolvena.data)
constexpr const char* kDataDir = "/data";      // on IndexedDB, mounted by the page before main
constexpr const char* kScreenshotPath = "/tmp/rolvena-frame.png";

// clang-format off
EM_JS(char*, jsQueryFlags, (), {
    return stringToNewUTF8(Module.rolvenaPage.queryFlags().join("\n"));
});
EM_JS(void, jsFrameDone, (int frame, double milliseconds, int riding), {
    Module.rolvenaPage.frameDone(frame, milliseconds, !!riding);
});
EM_JS(void, jsPrint, (const char* line), { Module.rolvenaPage.print(UTF8ToString(line)); });
EM_JS(void, jsFinished, (int written, const char* path), {
    Module.rolvenaPage.finished(!!written, written ? UTF8ToString(path) : "");
});
EM_JS(void, jsPersist, (), { Module.rolvenaPage.persist(); });
EM_JS(void, jsLaunched, (float width, float height), { Module.rolvenaPage.launched(width, height); });
// clang-format on

/// The query string as argv: "?frames=60&verbose" reads as "--frames=60 --verbose".
std::vector<std::string> queryArguments()
{
    char* joined = jsQueryFlags();
    std::vector<std::string> args = {"rolvena"};
    std::string flags = joined;
    free(joined);
    std::size_t start = 0;
    while (start < flags.size()) {
        std::size_t end = flags.find('\n', start);
        if (end == std::string::npos) end = flags.size();
        if (end > start) args.push_back(flags.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

/// Flags that have no meaning in a page; the rest behave as on the desktop. (The page fetches the
/// file of a --replay or --verify by its URL first and hands the game its copy.)
std::string unsupportedFlag(const CommandLineOptions& options)
{
    if (options.headless) return "headless";
    if (options.windowWidth > 0) return "window";
    if (!options.recordPath.empty()) return "record";
    if (!options.exportBestPath.empty()) return "export-best";
    return "";
}

/// What is wrong with the flags taken together, as the desktop says it, or "".
std::string conflictingFlags(const CommandLineOptions& options)
{
    if (std::string error = checkCommandLine(options); !error.empty()) return error;
    if (!options.autopilot.empty() && !options.replayPath.empty()) {
        return "--autopilot and --replay both drive the game; choose one";
    }
    const bool checks = !options.verifyPath.empty() || options.verifyBest;
    if ((!options.verifyPath.empty() && options.verifyBest) ||
        (checks && (!options.autopilot.empty() || !options.replayPath.empty()))) {
        return "--verify and --verify-best run alone; choose one";
    }
    return "";
}

void printLine(const std::string& line)
{
    jsPrint(line.c_str());
}

/// The run replay of --verify ridden to its end in a world of its own: "verified: ..." or "differs: ...".
void verifyFile(const std::string& path)
{
    RunReplay replay;
    std::string error;
    if (!RunReplayParser::load(path, replay, error)) {
        printLine("rolvena: " + error);
        return;
    }
    printLine(ReplayRider::verify(replay).line);
}

bool isRiding()
{
    const auto* play = dynamic_cast<const GameScene*>(engine::Director::getInstance()->getRunningScene());
    return play && play->getIsGameStart() && !play->getIsGameOver();
}

struct WebSession {
    CommandLineOptions options;
    WebHost host;
    std::unique_ptr<ScreenPlayer> screenPlayer;
    std::optional<RunLog> runLog;  // a player's runs, reported as the desktop reports them
    std::optional<WebReplay> replay;
    std::unique_ptr<engine::WebPlatform> platform;
    std::unique_ptr<GameApp> app;
    double frameStart = 0.0;
    bool quitting = false;  // the session ends the game itself (a check or a replay is over)
};

WebSession* gSession = nullptr;  // lives for the whole page: the frames run after main returns

engine::WebPlatform::Options platformOptions(WebSession& session)
{
    engine::WebPlatform::Options options;
    options.maxFrames = session.options.frames;
    if (!session.options.screenshot.empty()) options.screenshotPath = kScreenshotPath;
    options.beforeFrame = [&session](uint64_t frame) {
        session.frameStart = emscripten_get_now();
        // The checks run once the launch has loaded the resources, instead of play.
        if (!session.options.verifyPath.empty() || session.options.verifyBest) {
            if (session.options.verifyBest) {
                verifyBestReplays(printLine);
            } else {
                verifyFile(session.options.verifyPath);
            }
            session.options.verifyPath.clear();
            session.options.verifyBest = false;
            session.quitting = true;
            engine::Director::getInstance()->end();
            return;
        }
        if (session.screenPlayer) session.screenPlayer->beforeFrame(frame);
        if (session.replay) session.replay->beforeFrame();
    };
    options.afterFrame = [&session](uint64_t frame) {
        if (session.screenPlayer) session.screenPlayer->afterFrame(frame);
        if (session.runLog) session.runLog->observe();
        if (session.replay && session.replay->isOver(*session.runLog)) {
            printLine(session.runLog->summary());
            session.replay.reset();
            session.quitting = true;
            engine::Director::getInstance()->end();
        }
        jsFrameDone(static_cast<int>(frame), emscripten_get_now() - session.frameStart, isRiding() ? 1 : 0);
    };
    // A hidden page may never be shown again: whatever is unflushed goes now.
    options.afterBackground = [] {
        engine::UserDefault::getInstance()->flush();
        jsPersist();
    };
    options.onFinished = [](bool written) { jsFinished(written ? 1 : 0, kScreenshotPath); };
    // The autopilot ends the game after its runs; a player's back key on the title does not.
    options.mayQuit = [&session] { return session.quitting || session.screenPlayer != nullptr; };
    return options;
}

}  // namespace

int pauseOverlays(const GameScene* play)
{
    if (!play) return 0;
    const auto& children = play->getChildren();
    return static_cast<int>(std::count_if(children.begin(), children.end(),
                                          [](const engine::Node* n) { return dynamic_cast<const PauseLayer*>(n); }));
}

/// What tests and the page read back: the running screen, whether the engine is paused, whether
/// music plays, the pause overlays open, the ride's distance, and the kept play count and sound
/// switch. JSON; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rolvena_state()
{
    static std::string json;
    engine::Director* director = engine::Director::getInstance();
    const auto* play = dynamic_cast<const GameScene*>(director->getRunningScene());
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    SoundManager* sound = SoundManager::getInstance();
    json = std::string("{\"play\":") + (play ? "true" : "false") +
           ",\"riding\":" + (play && play->getIsGameStart() && !play->getIsGameOver() ? "true" : "false") +
           ",\"paused\":" + (director->isPaused() ? "true" : "false") +
           ",\"music\":" + (audio && audio->isBackgroundMusicPlaying() ? "true" : "false") +
           ",\"overlays\":" + std::to_string(pauseOverlays(play)) +
           ",\"metres\":" + std::to_string(play ? play->getScore() : 0) +
           ",\"plays\":" + std::to_string(PrivateUserDefault::getPlayCount()) +
           ",\"sound\":" + (sound->isSoundEnable() && sound->isBackgroundMusicEnable() ? "true" : "false") + "}";
    return json.c_str();
}

int main()
{
    auto* session = new WebSession();
    gSession = session;
    const std::vector<std::string> args = queryArguments();
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    if (const std::string error = parseCommandLine(static_cast<int>(argv.size()), argv.data(), session->options);
        !error.empty()) {
        engine::log(engine::LogPriority::Error, kTag, "%s", error.c_str());
        return 2;
    }
    if (const std::string flag = unsupportedFlag(session->options); !flag.empty()) {
        engine::log(engine::LogPriority::Error, kTag, "--%s has no meaning in the browser", flag.c_str());
        return 2;
    }
    if (const std::string error = conflictingFlags(session->options); !error.empty()) {
        engine::log(engine::LogPriority::Error, kTag, "%s", error.c_str());
        return 2;
    }
    const CommandLineOptions& options = session->options;
    engine::setLogLevel(options.verbose ? engine::LogPriority::Debug : engine::LogPriority::Info);

    engine::FontBackend::setInstance(std::make_unique<engine::SdlTtfFontBackend>());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(kResourceRoot);
    files->setWritablePath(kDataDir);
    GameWorld::setDevSwitches(
        {.rocks = !options.noRocks, .forcedPiece = options.piece, .debugDrawMode = options.debugPhysics});
    setHostChannel(&session->host);
    // The settings file lives in memory; each commit is copied to IndexedDB at once.
    engine::UserDefault::getInstance()->setWriteObserver([](bool committed) {
        if (committed) jsPersist();
    });
    if (!options.ghostSetting.empty()) {
        GhostRider::setStoredChoice(options.ghostSetting == "on");
        engine::UserDefault::getInstance()->flush();
    }
    GhostRider::setEnabledForLaunch(options.ghost);
    if (!options.autopilot.empty()) {
        ScreenPlayer::Options pilot;
        pilot.skill = options.autopilot == "novice" ? Autopilot::Skill::Novice : Autopilot::Skill::Expert;
        pilot.seed = options.seedGiven ? options.seed : RandomHelper::freshSeed();
        pilot.runs = options.runs;
        pilot.print = printLine;
        session->screenPlayer = std::make_unique<ScreenPlayer>(std::move(pilot));
    } else {
        // A player's runs follow from the seed as the autopilot's do; without one each run draws
        // a fresh seed.
        if (options.seedGiven && options.replayPath.empty()) RandomHelper::setRunSeedBase(options.seed);
        session->runLog.emplace(printLine);
    }
    if (!options.replayPath.empty()) {
        std::string error;
        if (!session->replay.emplace().load(options.replayPath, error)) {
            engine::log(engine::LogPriority::Error, kTag, "--replay: %s", error.c_str());
            return 2;
        }
    }

    // The page's audio starts at the first touch or click; until then SDL's device stays silent.
    if (engine::SdlMixerAudioEngine* audio = engine::SdlMixerAudioEngine::create()) {
        engine::AudioEngine::setInstance(audio);
    } else {
        engine::AudioEngine::setInstance(new engine::NullAudioEngine());
    }
    session->platform = std::make_unique<engine::WebPlatform>(platformOptions(*session));
    session->app = std::make_unique<GameApp>();
    const int status = session->platform->run(*session->app);
    if (status == 0) {
        const engine::Size design = engine::Director::getInstance()->getVisibleSize();
        jsLaunched(design.width, design.height);
    }
    return status;
}
