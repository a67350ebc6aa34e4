/*
 * Answers the game's host calls with functions of the page. callVoid() logs a call, then picks the
 * action by its share text or its name, reads the arguments by position and type, and crosses into
 * JavaScript. Calls it does not know end with the log line.
 */
#include "WebHost.h"

#include <emscripten/emscripten.h>

#include <cstring>
#include <string>

#include "Utils/PrivateUserDefault.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kLogTag = "NativeInterface";
// Has to match the three scores jsShowRanking takes.
constexpr int kRankingPlaces = 3;
constexpr const char* kAppsPage = "quelto_appinfo";  // the maker's apps, a page of the site

// The page side of the host lives in host.js (Module.rolvenaHost); strings cross as UTF-8.
// clang-format off
EM_JS(void, jsShareText, (const char* text), { Module.rolvenaHost.shareText(UTF8ToString(text)); });
EM_JS(void, jsShareImage, (const char* text, const char* path), {
    Module.rolvenaHost.shareImage(UTF8ToString(text), UTF8ToString(path));
});
EM_JS(void, jsOpenPage, (const char* key), { Module.rolvenaHost.openPage(UTF8ToString(key)); });
EM_JS(void, jsShowRanking, (double first, double second, double third), {
    Module.rolvenaHost.showRanking([first, second, third]);
});
EM_JS(void, jsSceneEntered, (int code), { Module.rolvenaHost.sceneEntered(code); });
// clang-format on

const int* intArg(const HostCall& call, std::size_t index)
{
    // Null both for a missing argument and for one of another type, so callers need a single check
    // before they act.
    return index < call.args.size() ? std::get_if<int>(&call.args[index]) : nullptr;
}

const std::string* stringArg(const HostCall& call, std::size_t index)
{
    return index < call.args.size() ? std::get_if<std::string>(&call.args[index]) : nullptr;
}

bool is(const HostCall& call, const char* function)
{
    // The name is a C string, so == would compare addresses instead of text.
    return std::strcmp(call.function, function) == 0;
}

void share(const HostCall& call)
{
    // callVoid() passes only calls whose index is not negative, so the cast to an unsigned index
    // keeps its value.
    const std::string* text = stringArg(call, static_cast<std::size_t>(call.shareTextArg));
    if (!text) return;
    // The image variants carry the captured screen's path right after the text.
    const bool withImage = is(call, "launchTwitterWithImage") || is(call, "oauthLaunchTwitterWithImage");
    const std::string* image = withImage ? stringArg(call, 1) : nullptr;
    // Without a path, or with an empty one, an image share still goes out as text alone.
    if (image && !image->empty()) {
        jsShareImage(text->c_str(), image->c_str());
    } else {
        jsShareText(text->c_str());
    }
}

void showRanking()
{
    double places[kRankingPlaces] = {};
    for (int place = 1; place <= kRankingPlaces; ++place) {
        // Places count from 1 in the store and from 0 in the array: place 1 lands in places[0].
        places[place - 1] = static_cast<double>(PrivateUserDefault::getNormalBestScore(place));
    }
    jsShowRanking(places[0], places[1], places[2]);
}

}  // namespace

void WebHost::callVoid(const HostCall& call)
{
    engine::log(engine::LogPriority::Info, kLogTag, "%s", DesktopHost::describe(call).c_str());
    // Tested before the names, so any call that carries share text is a share, whatever it is
    // called.
    if (call.shareTextArg >= 0) {
        share(call);
    } else if (is(call, "launchWebView")) {
        if (const std::string* page = stringArg(call, 0)) jsOpenPage(page->c_str());
    } else if (is(call, "showWallAd")) {
        jsOpenPage(kAppsPage);  // the more-apps button: a link here, as on the desktop
    } else if (is(call, "rankingShowLeaderBoard")) {
        showRanking();
    } else if (is(call, "onSceneEnter")) {
        if (const int* code = intArg(call, 0)) jsSceneEntered(*code);
    }
}

bool WebHost::callBool(const HostCall& call)
{
    engine::log(engine::LogPriority::Info, kLogTag, "%s", DesktopHost::describe(call).c_str());
    return false;
}
