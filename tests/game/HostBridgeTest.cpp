// The host bridge without a Java VM: the desktop host, the UTF-16 conversion the JNI bridge uses,
// and what the native callbacks do on the engine's side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/HostChannel.h"
#include "Platform/HostNotice.h"
#include "Platform/NativeCallbacks.h"
#include "Platform/NativeInterface.h"
#include "Platform/Utf16.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

namespace {

// Checks the text conversion, the desktop host and the native callbacks, each through what can be
// seen from outside. The conversion is fed a table of sound and malformed bytes. The desktop host
// is watched through its debug log, through a view that records clipboard texts and opened links,
// and through the notice it shows. The hint and tweet callbacks log at once but deliver their
// events on the main thread, so a test must step() before the fixture's event count can change.
TEST(Utf16Test, DecodesAnyBytesSafely)
{
    // Both texts carry their length, so the last row can hold a nul: the explicit 3 keeps the b,
    // which a plain literal would lose.
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A cut-off but so far valid sequence becomes one U+FFFD, and the byte that broke it is read
    // afresh: e3 81 followed by a gives one mark and the a. Bytes that cannot begin or continue a
    // valid sequence count one by one, so c0 af gives two marks, the surrogate ed a0 80 three and
    // f4 90 80 80 four.
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "quelto_appinfo", u"quelto_appinfo"},
        {"japanese", "記録を更新！", u"記録を更新！"},
        {"outside the BMP", "a🚲b", u"a\U0001F6B2b"},
        {"invalid byte",
         "bad\xff"
         "byte",
         u"bad\uFFFDbyte"},
        {"lone continuation", "\x80z", u"\uFFFDz"},
        {"truncated sequence",
         "\xe3\x81"
         "a",
         u"\uFFFDa"},
        {"truncated at the end", "ok\xf0\x9f\x9a", u"ok\uFFFD"},
        {"overlong", "\xc0\xaf", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"largest", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

/// A window with a clipboard.
class ClipboardView : public engine::GLView {
public:
    bool setClipboardText(const std::string& text) override
    {
        texts.push_back(text);
        return true;
    }
    bool openURL(const std::string& url) override
    {
        // Recorded before the answer, so a link that fails to open is listed too.
        urls.push_back(url);
        return hasBrowser;
    }
    // Set to false, it makes the host believe that no browser could be opened.
    bool hasBrowser = true;
    std::vector<std::string> texts;
    std::vector<std::string> urls;
};

class HostBridgeTest : public EngineFixture {
protected:
    std::vector<std::string> hostLines(const LogCapture& log)
    {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries()) {
            // Lines with another tag or priority are left out. Tests compare the whole list, so an
            // extra line from the host fails them as well.
            if (entry.tag == "NativeInterface" && entry.priority == engine::LogPriority::Debug) {
                lines.push_back(entry.text);
            }
        }
        return lines;
    }
    /// Swaps the headless view for one with a clipboard (owned by the Director from then on).
    ClipboardView* useClipboardView()
    {
        auto* view = new ClipboardView();
        view->setFrameSize(640, 960);
        // 640 pixels across 320 points is a scale of 2, so the 960 pixels of height become 480
        // points.
        view->setDesignResolutionSize(320, 480, engine::ResolutionPolicy::FIXED_WIDTH);
        engine::Director::getInstance()->setOpenGLView(view);
        // Gives up the reference that came with new. The returned pointer is then good only for as
        // long as the Director keeps this view.
        view->release();
        return view;
    }
    /// Counts the custom events of that name in events_.
    void listenFor(const char* name)
    {
        // The listener holds a pointer to this fixture and must not be called after the fixture is
        // gone.
        engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            name, [this](engine::EventCustom*) { ++events_; });
    }
    int events_ = 0;
};

TEST_F(HostBridgeTest, DesktopHostLogsEveryOperationWithItsArguments)
{
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    // Some rows cover edge cases: the score of 5000000000 does not fit in 32 bits and must be
    // logged whole, and a null page name is logged as empty text. The two calls that answer false
    // are checked inside their own lambdas.
    const Case cases[] = {
        {[] { setWindowSize(320, 480); }, "setWindowSize(320, 480)"},
        {[] { onSceneEnter(1); }, "onSceneEnter(1)"},
        {[] { rankingShowLeaderBoard(1); }, "rankingShowLeaderBoard(1)"},
        {[] { rankingReportScore(5000000000LL, 1); }, "rankingReportScore(5000000000, 1)"},
        {[] { launchWebView("quelto_appinfo"); }, "launchWebView(quelto_appinfo)"},
        {[] { addWebViewJNI("page"); }, "addWebViewJNI(page)"},
        {[] { closeWebViewJNI(); }, "closeWebViewJNI()"},
        {[] { launchTwitter(2, 42, "text"); }, "launchTwitter(2, 42, text)"},
        {[] { launchTwitterWithMessage("123m!"); }, "launchTwitterWithMessage(123m!)"},
        {[] { launchTwitterWithImage("best", "/tmp/result.png"); }, "launchTwitterWithImage(best, /tmp/result.png)"},
        {[] { showReviewPopup(); }, "showReviewPopup()"},
        {[] { reportFlurryWithGameCount(3); }, "reportFlurryWithGameCount(3)"},
        {[] { reportFlurryWithEvent("T_GAME_START"); }, "reportFlurryWithEvent(T_GAME_START)"},
        {[] { showWallAd(); }, "showWallAd()"},
        {[] { showInterstitialAdWithCount(4); }, "showInterstitialAdWithCount(4)"},
        {[] { showInterstitialAdEveryTime(); }, "showInterstitialAdEveryTime()"},
        {[] { showExitAd(); }, "showExitAd()"},
        {[] { showFelloLocalNotification("a", 5, "b"); }, "showFelloLocalNotification(a, 5, b)"},
        {[] { cancelFelloLocalNotification("a"); }, "cancelFelloLocalNotification(a)"},
        {[] { showIndicator(); }, "showIndicator()"},
        {[] { hideIndicator(); }, "hideIndicator()"},
        {[] { showHintAlert("hint", 6); }, "showHintAlert(hint, 6)"},
        {[] { showPopAdInterstitialWithTag("tag"); }, "showPopAdInterstitialWithTag(tag)"},
        {[] { EXPECT_FALSE(showPopAdReviewRequestWithTag("tag")); }, "showPopAdReviewRequestWithTag(tag)"},
        {[] { oauthLaunchTwitterWithMessage("m"); }, "oauthLaunchTwitterWithMessage(m)"},
        {[] { oauthLaunchTwitterWithImage("m", "p"); }, "oauthLaunchTwitterWithImage(m, p)"},
        {[] { EXPECT_FALSE(getIsConnected()); }, "getIsConnected()"},
        {[] { launchWebView(nullptr); }, "launchWebView()"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that every list holds the lines of one call only.
        LogCapture log;
        c.call();
        EXPECT_EQ(hostLines(log), std::vector<std::string>{c.line});
    }
    LogCapture log;
    EXPECT_TRUE(getIsNeedToDisplay());
    // The whole log must be empty here, not just the host's lines: this query answers without
    // logging.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(HostBridgeTest, DesktopHostCopiesShareTextsToTheClipboard)
{
    // Runs before the view is swapped, while the fixture's headless one is still in place.
    launchTwitterWithMessage("headless: no clipboard, no crash");
    ClipboardView* view = useClipboardView();
    launchTwitterWithMessage("I rode 123m");
    launchTwitterWithImage("Best 456m", "/tmp/result.png");
    oauthLaunchTwitterWithMessage("oauth 1m");
    oauthLaunchTwitterWithImage("oauth 2m", "/tmp/x.png");
    launchTwitter(1, 7, "seven");
    launchWebView("quelto_appinfo");
    reportFlurryWithEvent("E_TWITTER");
    // Only the message is copied, not the image path or the numbers passed with it. The web page
    // and the event report add nothing, so five texts remain, in the order of the calls.
    EXPECT_EQ(view->texts, (std::vector<std::string>{"I rode 123m", "Best 456m", "oauth 1m", "oauth 2m", "seven"}));
}

TEST_F(HostBridgeTest, OnAScreenTheDesktopHostOpensLinksShowsTheBestAndNoticesAShareForTwoSeconds)
{
    ClipboardView* view = useClipboardView();
    runScene(engine::Scene::create());
    // Asked before any score is stored, to get the notice for an empty list.
    rankingShowLeaderBoard(1);
    EXPECT_EQ(HostNotice::current(), "No best distance yet");
    PrivateUserDefault::setNormalBestScore(1, 120);
    PrivateUserDefault::setNormalBestScore(2, 85);

    launchWebView("quelto_appinfo");
    showWallAd();
    // Two entries are expected: the page name passed to launchWebView() does not change the
    // address, and the wall ad opens the same one.
    EXPECT_EQ(view->urls, (std::vector<std::string>{DesktopHost::kAppsUrl, DesktopHost::kAppsUrl}));
    EXPECT_EQ(HostNotice::current(), "Opened in your browser");
    view->hasBrowser = false;
    launchWebView("quelto_appinfo");
    EXPECT_EQ(HostNotice::current(), std::string("No browser to open ") + DesktopHost::kAppsUrl);

    rankingShowLeaderBoard(1);
    EXPECT_EQ(HostNotice::current(), "Best distances:  120 m,  85 m") << "only the places ridden";

    launchTwitterWithMessage("I rode 123m");
    EXPECT_EQ(HostNotice::current(), "Copied to the clipboard") << "a new notice replaces the last";
    // Two seconds are 120 frames: the notice must still be there after 119 and be gone after 122,
    // which leaves a little slack around the exact frame.
    step(119);
    EXPECT_EQ(HostNotice::current(), "Copied to the clipboard");
    step(3);
    EXPECT_EQ(HostNotice::current(), "") << "gone after two seconds";
}

TEST_F(HostBridgeTest, WindowSizeCallbacksAnswerAndLog)
{
    LogCapture log;
    EXPECT_EQ(NativeCallbacks::windowSizeX(), 320.0f);
    EXPECT_EQ(NativeCallbacks::windowSizeY(), 480.0f);
    // Each call logs two lines, first its name and then the name with the value to six decimals.
    EXPECT_EQ(hostLines(log), (std::vector<std::string>{"windowSizeX", "windowSizeX 320.000000", "windowSizeY",
                                                        "windowSizeY 480.000000"}));
}

TEST_F(HostBridgeTest, HintCompletionDispatchesOnTheMainThread)
{
    std::thread::id heardOn;
    // The lambda writes to a local of this test by reference, so it may run only while the test
    // does.
    engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
        NativeCallbacks::kHintEvent, [&](engine::EventCustom*) {
            ++events_;
            heardOn = std::this_thread::get_id();
        });
    LogCapture log;
    std::thread host([] {
        NativeCallbacks::hintNormCompleted(false);
        NativeCallbacks::hintNormCompleted(true);
    });
    // Joining first means that both callbacks have finished before the log is read, and that no
    // other thread is running when the events are counted.
    host.join();
    EXPECT_EQ(hostLines(log),
              (std::vector<std::string>{"ヒントを得るためのノルマをこなしていない", "ヒントを得るためのノルマ達成"}));
    EXPECT_EQ(events_, 0);  // not on the host's thread
    step();
    // Both calls logged a line, but only the one with true leads to an event.
    EXPECT_EQ(events_, 1);
    EXPECT_EQ(heardOn, std::this_thread::get_id());
    // Further frames show that the event is not sent again.
    step(5);
    EXPECT_EQ(events_, 1);
}

TEST_F(HostBridgeTest, TweetCompletionDispatchesAfterATenthOfASecondOnTheScene)
{
    runScene(engine::Scene::create());
    listenFor(NativeCallbacks::kTweetEvent);
    LogCapture log;
    std::thread host([] { NativeCallbacks::tweetCompleted(true); });
    host.join();
    EXPECT_EQ(hostLines(log), std::vector<std::string>{"ツイート完了"});
    EXPECT_EQ(events_, 0);
    step(5);  // the queue drains in the first; 0.1 s is six frames
    EXPECT_EQ(events_, 0);
    // Eight frames in all cover the one that drains the queue and the six of the delay.
    step(3);
    EXPECT_EQ(events_, 1);
    step(10);
    EXPECT_EQ(events_, 1);
}

TEST_F(HostBridgeTest, TweetCompletionWithoutASceneDoesNothing)
{
    listenFor(NativeCallbacks::kTweetEvent);
    LogCapture log;
    NativeCallbacks::tweetCompleted(false);
    // Read before the second call, which could add lines of its own to the same capture.
    EXPECT_EQ(hostLines(log), std::vector<std::string>{"ツイートのノルマをこなしていない"});
    NativeCallbacks::tweetCompleted(true);
    // Well past the delay of a tenth of a second, so an event that was merely late would have been
    // counted by now.
    step(20);
    EXPECT_EQ(events_, 0);
    // The queued work was taken out and not left waiting for a scene to appear.
    EXPECT_EQ(engine::MainThreadQueue::getInstance()->size(), 0u);
}

}  // namespace
