// rolvena for the browser: the page's query string holds the same flags as the desktop command
// line ("?autopilot=expert&seed=3"); the game runs on the browser's backends and host.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DeferredAudioEngine.h"
#include "Game/GameScene.h"
#include "Game/GhostRider.h"
#include "GameApp.h"
#include "ReplayCheck.h"
#include "Screens/PauseLayer.h"
#include "Session.h"
#include "StagedAudioEngine.h"
#include "StagedFiles.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/SoundManager.h"
#include "WebHost.h"
#include "WebRanking.h"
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
EM_JS(void, jsNotLaunched, (int noWebGL), { Module.rolvenaPage.notLaunched(!!noWebGL); });
EM_JS(int, jsSoundDeviceWaits, (), { return Module.rolvenaHost.soundDeviceWaits() ? 1 : 0; });
EM_JS(char*, jsPropertyLists, (const char* root), {
    const found = [];
    const walk = (dir) => FS.readdir(dir).forEach((name) => {
        const path = dir + "/" + name;
        if (name === "." || name === "..") return;
        if (FS.isDir(FS.stat(path).mode)) walk(path);
        else if (name.endsWith(".plist")) found.push(path);
    });
    walk(UTF8ToString(root));
    return stringToNewUTF8(found.sort().join("\n"));
});
// clang-format on

/// The query string as argv: "?frames=60&verbose" reads as "--frames=60 --verbose".
std::vector<std::string> queryArguments()
{
    std::vector<std::string> args = {"rolvena"};
    for (std::string& flag : takeLines(jsQueryFlags())) args.push_back(std::move(flag));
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

void printLine(const std::string& line)
{
    jsPrint(line.c_str());
}

bool isRiding()
{
    const auto* play = dynamic_cast<const GameScene*>(engine::Director::getInstance()->getRunningScene());
    return play && play->getIsGameStart() && !play->getIsGameOver();
}

/// What the page keeps for its whole life.
struct Page {
    CommandLineOptions options;
    WebHost host;
    std::unique_ptr<WebRanking> ranking;  // with a ranking server on the page's origin
    Session session{options, printLine};
    std::optional<ReplayCheck> check;  // run at the first frame, instead of play
    std::unique_ptr<engine::WebPlatform> platform;
    std::unique_ptr<GameApp> app;
    double frameStart = 0.0;
    bool checked = false;
};

/// The check asked for, at the launch's first frame (the resources are loaded by then).
void runCheck(ReplayCheck& check)
{
    std::string error;
    if (check.load(error)) {
        check.run(printLine);
    } else {
        printLine("rolvena: " + error);
    }
}

Page* gPage = nullptr;  // never freed: the frames run after main returns

engine::WebPlatform::Options platformOptions(Page& page)
{
    engine::WebPlatform::Options options;
    options.maxFrames = page.options.frames;
    if (!page.options.screenshot.empty()) options.screenshotPath = kScreenshotPath;
    options.beforeFrame = [&page](uint64_t) {
        page.frameStart = emscripten_get_now();
        if (page.check && !page.checked) {
            page.checked = true;
            runCheck(*page.check);
            engine::Director::getInstance()->end();
            return;
        }
        if (page.ranking) page.ranking->channel.poll();
        page.session.beforeFrame();
    };
    options.afterFrame = [&page](uint64_t frame) {
        if (page.session.afterFrame()) printLine(page.session.summary());
        jsFrameDone(static_cast<int>(frame), emscripten_get_now() - page.frameStart, isRiding() ? 1 : 0);
    };
    // A hidden page may never be shown again: whatever is unflushed goes now.
    options.afterBackground = [] {
        engine::UserDefault::getInstance()->flush();
        jsPersist();
    };
    options.onFinished = [](bool written) { jsFinished(written ? 1 : 0, kScreenshotPath); };
    // The autopilot ends the game after its runs; a player's back key on the title does not.
    options.mayQuit = [&page] { return page.checked || page.session.endsGame(); };
    return options;
}

/// The query string's flags read and checked: "" or what is wrong (one line, no prefix).
std::string readFlags(CommandLineOptions& options)
{
    const std::vector<std::string> args = queryArguments();
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    if (std::string error = parseCommandLine(static_cast<int>(argv.size()), argv.data(), options); !error.empty())
        return error;
    if (const std::string flag = unsupportedFlag(options); !flag.empty())
        return "--" + flag + " has no meaning in the browser";
    if (std::string error = checkCommandLine(options); !error.empty()) return error;
    return conflictingFlags(options);
}

/// The browser's font, files, host and settings store, then the session; "" or what is wrong.
std::string openSession(Page& page)
{
    engine::FontBackend::setInstance(std::make_unique<engine::SdlTtfFontBackend>());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(kResourceRoot);
    announceFilesToCome();
    files->setWritablePath(kDataDir);
    setHostChannel(&page.host);
    if (pageHasRanking()) {
        page.ranking = std::make_unique<WebRanking>(page.host, printLine);
        WebRanking::instance = page.ranking.get();
        setHostChannel(&page.ranking->channel);
    }
    // A link's ?ghost-setting= is the page's to ask (links.js).
    engine::UserDefault::getInstance()->setWriteObserver([](bool committed) {
        if (committed) jsPersist();
    });
    if (ReplayCheck::isAsked(page.options)) page.check.emplace(page.options);
    // The page's console shows a player's runs too.
    page.session.setReportsPlayerRuns(true);
    if (std::string error; page.session.open(error) != 0) return error;
    return "";
}

/// The browser's audio. Its device opens once the page may sound (host.js): at once where the
/// browser plays audio without a gesture, else at the player's first touch, click or key.
void openAudio()
{
    auto device = std::make_unique<DeferredAudioEngine>([]() -> std::unique_ptr<engine::AudioEngine> {
        if (engine::SdlMixerAudioEngine* audio = engine::SdlMixerAudioEngine::create())
            return std::unique_ptr<engine::AudioEngine>(audio);
        return std::make_unique<engine::NullAudioEngine>();
    });
    engine::AudioEngine::setInstance(new StagedAudioEngine(std::move(device)));
    if (!jsSoundDeviceWaits()) DeferredAudioEngine::openCurrent();
}

/// Parses the property list at `index` of `paths` ahead, then the next in a task of its own, then
/// runs `next`.
void parseAhead(std::shared_ptr<const std::vector<std::string>> paths, std::size_t index, std::function<void()> next)
{
    if (index == paths->size()) {
        next();
        return;
    }
    engine::FileUtils::getInstance()->parsePlistAhead((*paths)[index]);
    engine::WebPlatform::later([paths = std::move(paths), index, next = std::move(next)]() mutable {
        parseAhead(std::move(paths), index + 1, std::move(next));
    });
}

/// The launch reads every property list of the files in by then (the atlases' and the shapes'):
/// each is parsed in a task of its own before it, then `next` runs.
void parsePropertyListsAhead(std::function<void()> next)
{
    auto paths = std::make_shared<std::vector<std::string>>(takeLines(jsPropertyLists(kResourceRoot)));
    engine::WebPlatform::later([paths, next = std::move(next)]() mutable { parseAhead(paths, 0, std::move(next)); });
}

/// The browser's platform on the page's canvas; the game launches and its frames run in later tasks.
void launch(Page& page)
{
    engine::WebPlatform::Options options = platformOptions(page);
    options.onLaunched = [] {
        const engine::Size design = engine::Director::getInstance()->getVisibleSize();
        jsLaunched(design.width, design.height);
    };
    options.onLaunchFailed = [] { jsNotLaunched(0); };
    page.platform = std::make_unique<engine::WebPlatform>(std::move(options));
    page.app = std::make_unique<GameApp>();
    // The page's probe found WebGL on this canvas; without it the game cannot draw all the same.
    if (page.platform->run(*page.app) != 0) jsNotLaunched(1);
}

/// How many pause overlays are open over the ride.
int pauseOverlays(const GameScene* play)
{
    if (!play) return 0;
    const auto& children = play->getChildren();
    return static_cast<int>(std::count_if(children.begin(), children.end(),
                                          [](const engine::Node* n) { return dynamic_cast<const PauseLayer*>(n); }));
}

}  // namespace

/// What tests and the page read back: the running screen, whether the engine is paused, whether
/// music plays, the pause overlays open, the ride's distance, the kept play count, sound switch and
/// ghost choice, and the runs waiting to be sent to the world ranking. JSON; valid until the next
/// call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rolvena_state()
{
    static std::string json;
    if (!gPage || !gPage->app) return "null";  // not launched yet
    engine::Director* director = engine::Director::getInstance();
    const auto* play = dynamic_cast<const GameScene*>(director->getRunningScene());
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    SoundManager* sound = SoundManager::getInstance();
    json = std::string("{\"play\":") + (play ? "true" : "false") + ",\"riding\":" + (isRiding() ? "true" : "false") +
           ",\"paused\":" + (director->isPaused() ? "true" : "false") +
           ",\"music\":" + (audio && audio->isBackgroundMusicPlaying() ? "true" : "false") +
           ",\"overlays\":" + std::to_string(pauseOverlays(play)) +
           ",\"metres\":" + std::to_string(play ? play->getScore() : 0) +
           ",\"plays\":" + std::to_string(PrivateUserDefault::getPlayCount()) +
           ",\"sound\":" + (sound->isSoundEnable() && sound->isBackgroundMusicEnable() ? "true" : "false") +
           ",\"ghost\":" + (GhostRider::getStoredChoice() ? "true" : "false") +
           ",\"rankingQueued\":" + std::to_string(RankingChannel::pending().size()) + "}";
    return json.c_str();
}

/// The page may sound now (host.js): the device opens, in the gesture that allows it.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_open_sound()
{
    DeferredAudioEngine::openCurrent();
}

int main()
{
    gPage = new Page();
    std::string error = readFlags(gPage->options);
    if (!error.empty()) {
        engine::log(engine::LogPriority::Error, kTag, "%s", error.c_str());
        jsNotLaunched(0);
        return 2;
    }
    applyLaunchFlags(gPage->options);
    // The launch in steps, each a task of its own, so that the page answers and paints between
    // them: the settings store and the session, the audio, the property lists, the view, then the
    // game.
    // The settings file lives in memory; each commit is copied whole to IndexedDB, beside the
    // copies of other tabs (store.js). The browser compiles each WebAssembly function at its first
    // call: SQLite's for the store in two tasks before the store's own.
    engine::UserDefault::setCopiedWhole(true);
    engine::WebPlatform::later([] { engine::UserDefault::rehearseCheck(); });
    engine::WebPlatform::later([] { engine::UserDefault::rehearseOpen(); });
    engine::WebPlatform::later([] {
        if (const std::string sessionError = openSession(*gPage); !sessionError.empty()) {
            engine::log(engine::LogPriority::Error, kTag, "%s", sessionError.c_str());
            jsNotLaunched(0);
            return;
        }
        engine::WebPlatform::later([] {
            openAudio();
            parsePropertyListsAhead([] { launch(*gPage); });
        });
    });
    return 0;
}
