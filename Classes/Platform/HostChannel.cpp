/*
 * Chooses where host calls go and supplies the desktop's own answers to them. Callers fetch the
 * current channel and pass it a HostCall; without a set channel, the desktop host logs the call as
 * text and may open a link, show the best distances or copy a shared text. What the player sees of
 * these goes through HostNotice. The channel pointer is the only state shared between threads.
 */
#include "Platform/HostChannel.h"

#include <atomic>
#include <cstdio>

#include "Platform/HostNotice.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"

namespace {

constexpr const char* kLogTag = "NativeInterface";
constexpr float kRankingSeconds = 4.0f;

// Null means the desktop host. Atomic because the channel may be set on one thread and read on
// another.
std::atomic<HostChannel*> gChannel{nullptr};

std::string formatArg(const HostArg& arg)
{
    struct Formatter {
        std::string operator()(int value) const { return std::to_string(value); }
        std::string operator()(long long value) const { return std::to_string(value); }
        std::string operator()(const std::string& value) const { return value; }
        std::string operator()(float value) const
        {
            char text[32];
            // %g drops trailing zeros and keeps six significant digits: 2.0 is logged as "2", 0.5
            // as "0.5".
            std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
            return text;
        }
    };
    return std::visit(Formatter{}, arg);
}

void copyShareText(const HostCall& call)
{
    // The index is -1 for calls that share nothing, so most calls passing through here end at this
    // line. The range check also guards the vector access below.
    if (call.shareTextArg < 0 || call.shareTextArg >= static_cast<int>(call.args.size())) return;
    const auto* text = std::get_if<std::string>(&call.args[static_cast<std::size_t>(call.shareTextArg)]);
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!text || !view) return;
    // The notice appears only if the view accepted the text, so the player is not told of a copy
    // that did not happen.
    if (view->setClipboardText(*text)) {
        engine::logDebug(kLogTag, "share text copied to the clipboard");
        HostNotice::show("Copied to the clipboard");
    }
}

void openApps()
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view) return;
    // Either way the player sees that the button did something.
    HostNotice::show(view->openURL(DesktopHost::kAppsUrl) ? std::string("Opened in your browser")
                                                          : std::string("No browser to open ") + DesktopHost::kAppsUrl);
}

void showLocalRanking()
{
    // Only the places ridden; "1. 0m" in a narrow font reads as one point zero metres.
    std::string text;
    for (int place = 1; place <= 3; ++place) {
        const long long metres = PrivateUserDefault::getNormalBestScore(place);
        // Places are read best first, and the first empty one ends the list. Scores of 120, 80 and
        // 0 give "Best distances:  120 m,  80 m".
        if (metres <= 0) break;
        text += (text.empty() ? "Best distances:  " : ",  ") + std::to_string(metres) + " m";
    }
    HostNotice::show(text.empty() ? "No best distance yet" : text, kRankingSeconds);
}

/// What the desktop does for a call besides logging it.
void answer(const HostCall& call)
{
    // Made a std::string so that == compares the characters; two const char pointers would compare
    // addresses.
    const std::string function = call.function;
    if (function == "launchWebView" || function == "showWallAd") {
        openApps();
    } else if (function == "rankingShowLeaderBoard") {
        showLocalRanking();
    } else {
        copyShareText(call);
    }
}

}  // namespace

std::string DesktopHost::describe(const HostCall& call)
{
    std::string line = std::string(call.function) + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) line += ", ";
        line += formatArg(call.args[i]);
    }
    return line + ")";
}

void DesktopHost::callVoid(const HostCall& call)
{
    // The text goes in as an argument, never as the format, because a shared text may contain a
    // percent sign.
    engine::logDebug(kLogTag, "%s", describe(call).c_str());
    answer(call);
}

bool DesktopHost::callBool(const HostCall& call)
{
    engine::logDebug(kLogTag, "%s", describe(call).c_str());
    return false;
}

HostChannel* currentHostChannel()
{
    // Built on first use, which C++ makes safe between threads, and kept until the program ends,
    // so the returned pointer is never null.
    static DesktopHost desktop;
    HostChannel* channel = gChannel.load(std::memory_order_acquire);
    return channel ? channel : &desktop;
}

void setHostChannel(HostChannel* channel)
{
    // Release pairs with the acquire in currentHostChannel: a thread that sees the new pointer
    // also sees the channel fully built. The caller must keep the channel alive while it is set.
    gChannel.store(channel, std::memory_order_release);
}
