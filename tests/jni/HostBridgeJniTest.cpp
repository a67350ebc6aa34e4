// The host bridge against a real Java VM: the game's host operations reach the Java host activity
// with their arguments, host failures stay quiet, and the host's native callbacks answer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "JvmFixture.h"
#include "Platform/NativeCallbacks.h"
#include "Platform/NativeInterface.h"
#include "Platform/jni/JniBridge.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/scene/Scene.h"

namespace {

using Calls = std::vector<std::u16string>;

class HostBridgeJniTest : public JniFixture {
protected:
    /// Counts the custom events of that name in events_.
    void listenFor(const char* name)
    {
        // The listener captures the fixture, so it must not be called once the test object is
        // gone.
        engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
            name, [this](engine::EventCustom*) { ++events_; });
    }
    // Starts at zero in each test, because GoogleTest creates a new fixture object for every one.
    int events_ = 0;
};

TEST_F(HostBridgeJniTest, EveryOperationReachesTheHostWithItsArguments)
{
    struct Case {
        std::function<void()> call;
        // The method name and its arguments are joined by '|'. The text is UTF-16 like a Java
        // string, so an emoji is compared as its surrogate pair.
        const char16_t* line;  // as the Java host recorded it
    };
    // Some Java methods have another name than the native function: addWebViewJNI arrives as
    // addWebView, showInterstitialAdWithCount as showOptionalAd. A null text arrives as an empty
    // string. Invalid text is replaced byte by byte, so surrogates encoded as two groups of three
    // bytes become six U+FFFD.
    const Case cases[] = {
        {[] { setWindowSize(320.5f, 480.0f); }, u"setWindowSize|320.5|480.0"},
        {[] { onSceneEnter(4); }, u"onSceneEnter|4"},
        {[] { rankingShowLeaderBoard(1); }, u"rankingShowLeaderBoard|1"},
        // Above 2^53: survives neither a double nor 32 bits.
        {[] { rankingReportScore(9007199254740993LL, 1); }, u"rankingReportScore|9007199254740993|1"},
        {[] { launchWebView("quelto_appinfo"); }, u"launchWebView|quelto_appinfo"},
        {[] { addWebViewJNI("<p>"); }, u"addWebView|<p>"},
        {[] { closeWebViewJNI(); }, u"closeWebView"},
        {[] { launchTwitter(2, -5000000000LL, "🚲"); }, u"launchTwitter|2|-5000000000|🚲"},
        {[] { launchTwitterWithMessage("記録を更新！1234m 🚲🏁"); }, u"launchTwitterWithMessage|記録を更新！1234m 🚲🏁"},
        {[] { launchTwitterWithImage("ベスト 456m", "/data/ショット.png"); },
         u"launchTwitterWithImage|ベスト 456m|/data/ショット.png"},
        {[] { showReviewPopup(); }, u"showReviewPopup"},
        {[] { reportFlurryWithGameCount(3); }, u"reportFlurryWithGameCount|3"},
        {[] { reportFlurryWithEvent("T_GAME_START"); }, u"reportFlurryWithEvent|T_GAME_START"},
        {[] { showWallAd(); }, u"showWallAd"},
        {[] { showInterstitialAdWithCount(7); }, u"showOptionalAd|7"},
        {[] { showInterstitialAdEveryTime(); }, u"showOptionalAdRank"},
        {[] { showExitAd(); }, u"showExitAd"},
        {[] { showFelloLocalNotification("また走ろう", 86400, "😀"); },
         u"showFelloLocalNotification|また走ろう|86400|😀"},
        {[] { cancelFelloLocalNotification("また走ろう"); }, u"cancelFelloLocalNotification|また走ろう"},
        {[] { showIndicator(); }, u"showIndicator"},
        {[] { hideIndicator(); }, u"hideIndicator"},
        {[] { showHintAlert("ヒント", -1); }, u"showHintAlert|ヒント|-1"},
        {[] { showPopAdInterstitialWithTag("result"); }, u"showPopAdInterstitialWithTag|result"},
        {[] { showPopAdReviewRequestWithTag("record"); }, u"showPopAdReviewRequestWithTag|record"},
        {[] { oauthLaunchTwitterWithMessage("𠮷野家"); }, u"oauthLaunchTwitterWithMessage|𠮷野家"},
        {[] { oauthLaunchTwitterWithImage("a", "b"); }, u"oauthLaunchTwitterWithImage|a|b"},
        {[] { getIsConnected(); }, u"getIsConnected"},
        // Bytes that are not UTF-8 (nor the VM's modified UTF-8) still make a valid Java string.
        {[] {
             // The literal is split because a hex escape takes in every hex digit that follows:
             // joined up, the 'e' of "end" would become part of \x80.
             reportFlurryWithEvent(
                 "bad\xff\xc0\x80"
                 "end");
         },
         u"reportFlurryWithEvent|bad\uFFFD\uFFFD\uFFFDend"},
        {[] { launchTwitterWithMessage("\xed\xa0\xbd\xed\xb2\xa9"); },
         u"launchTwitterWithMessage|\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {[] { launchWebView(nullptr); }, u"launchWebView|"},
        {[] { launchWebView(""); }, u"launchWebView|"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].call();
        // hostCalls() hands over the lines since it was last called, so this also proves that the
        // operation made no second call.
        EXPECT_EQ(hostCalls(), Calls{cases[i].line}) << "case " << i;
    }
    // This query is answered without asking the host, hence the empty list after it.
    EXPECT_TRUE(getIsNeedToDisplay());
    EXPECT_TRUE(hostCalls().empty());
}

TEST_F(HostBridgeJniTest, QueriesReturnTheHostsAnswer)
{
    // Both answers are tried, so a query that returned a constant would fail in one of the rounds.
    for (bool answer : {true, false}) {
        setHostFlag("connected", answer);
        setHostFlag("reviewShown", answer);
        EXPECT_EQ(getIsConnected(), answer);
        EXPECT_EQ(showPopAdReviewRequestWithTag("record"), answer);
    }
    // Two queries in each of two rounds; the list was not taken inside the loop.
    EXPECT_EQ(hostCalls().size(), 4u);
}

TEST_F(HostBridgeJniTest, MissingHostMethodsAreQuietNoOps)
{
    // With the flag set the full host would answer true, so the false expected below can only come
    // from the failed lookup.
    setHostFlag("connected", true);
    ASSERT_TRUE(rolvenaSetHostActivityClass("com/rolvena/game/RolvenaActivityPartial"));
    showWallAd();
    rankingReportScore(12, 1);
    launchWebView("quelto_appinfo");
    // A failed JNI method lookup leaves a NoSuchMethodError pending. The bridge has to clear it,
    // because most JNI functions must not be called while an exception is pending.
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_FALSE(getIsConnected());  // declared with another signature
    EXPECT_FALSE(showPopAdReviewRequestWithTag("record"));
    EXPECT_FALSE(env()->ExceptionCheck());
    // Of the calls above only launchWebView has a matching method in the partial class, so it
    // alone is recorded.
    EXPECT_EQ(hostCalls(), Calls{u"partial.launchWebView|quelto_appinfo"});

    // A class the VM cannot find leaves the current one in place.
    EXPECT_FALSE(rolvenaSetHostActivityClass("com/rolvena/game/NoSuchActivity"));
    EXPECT_FALSE(env()->ExceptionCheck());
    // Shows that the partial class is still in use after the failed switch.
    launchWebView("again");
    EXPECT_EQ(hostCalls(), Calls{u"partial.launchWebView|again"});
}

TEST_F(HostBridgeJniTest, AThrowingHostMethodLeavesNoPendingException)
{
    setHostFlag("throwOnExitAd", true);
    showExitAd();
    EXPECT_FALSE(env()->ExceptionCheck());
    // A further call shows that the bridge still works after the exception. The throwing method is
    // in the list as well, so it was really entered.
    onSceneEnter(1);
    EXPECT_EQ(hostCalls(), (Calls{u"showExitAd", u"onSceneEnter|1"}));
}

// Each call makes local references for its strings; -Xcheck:jni reports any that pile up in the
// fixture's frame of 16, and the fixture fails the test on that report.
TEST_F(HostBridgeJniTest, CallsFreeTheirLocalReferences)
{
    // One round passes five strings. If their references were kept, the fourth round would hold 20
    // and exceed the frame of 16, so a hundred rounds leave no doubt.
    constexpr int kCalls = 100;
    for (int i = 0; i < kCalls; ++i) {
        launchTwitterWithImage("ベスト 456m", "/tmp/shot.png");
        showPopAdReviewRequestWithTag("record");
        showFelloLocalNotification("a", i, "b");
    }
    EXPECT_EQ(hostCalls().size(), 3u * kCalls);
}

TEST_F(HostBridgeJniTest, CallsFromAThreadOutsideTheVmAttachIt)
{
    setHostFlag("connected", true);
    struct Seen {
        // Both start as JNI_OK, so the JNI_EDETACHED expected for the first thread has to come
        // from GetEnv.
        jint before = JNI_OK;
        jint after = JNI_OK;
        bool connected = false;
    };
    auto callFromThread = [](Seen& seen) {
        JNIEnv* env = nullptr;
        // GetEnv only reports whether the thread is attached and does not attach it, so the
        // measurement does not disturb what is measured.
        seen.before = Jvm::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
        launchTwitterWithMessage("別スレッド 🚲");
        seen.connected = getIsConnected();
        seen.after = Jvm::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    };

    Seen outside;
    // Joined before the results are read, which rules out a data race on them and fixes the order
    // of the recorded calls.
    std::thread([&] { callFromThread(outside); }).join();
    EXPECT_EQ(outside.before, JNI_EDETACHED);
    EXPECT_EQ(outside.after, JNI_EDETACHED);  // detached again: the thread may end without the VM
    EXPECT_TRUE(outside.connected);

    // A thread the host attached stays attached.
    Seen host;
    std::thread([&] {
        JNIEnv* env = nullptr;
        // ASSERT only leaves the lambda here, not the test. In that case host.connected stays
        // false and the check after the join fails.
        ASSERT_EQ(Jvm::vm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
        callFromThread(host);
        // This thread attached itself, so it also has to detach before it ends; the bridge leaves
        // that to it.
        Jvm::vm()->DetachCurrentThread();
    }).join();
    EXPECT_EQ(host.before, JNI_OK);
    EXPECT_EQ(host.after, JNI_OK);
    EXPECT_TRUE(host.connected);

    EXPECT_EQ(hostCalls(), (Calls{u"launchTwitterWithMessage|別スレッド 🚲", u"getIsConnected",
                                  u"launchTwitterWithMessage|別スレッド 🚲", u"getIsConnected"}));
}

TEST_F(HostBridgeJniTest, WithoutTheVmTheDesktopHostAnswers)
{
    // The Java host would now answer true, so the false below shows that the answer came from
    // elsewhere.
    setHostFlag("connected", true);
    rolvenaSetJavaVM(nullptr);
    onSceneEnter(1);
    EXPECT_FALSE(getIsConnected());
    // The VM has to be put back for the calls that follow. The check above is an EXPECT, so a
    // failure there does not skip this line.
    rolvenaSetJavaVM(Jvm::vm());
    onSceneEnter(2);
    EXPECT_TRUE(getIsConnected());
    // The onSceneEnter(1) and the query made without the VM are absent: they were not stored and
    // sent later.
    EXPECT_EQ(hostCalls(), (Calls{u"onSceneEnter|2", u"getIsConnected"}));
}

TEST_F(HostBridgeJniTest, WindowSizeCallbacksAnswerInPoints)
{
    EXPECT_EQ(callWindowSize("windowSizeX"), 320.0f);
    EXPECT_EQ(callWindowSize("windowSizeY"), 480.0f);
}

TEST_F(HostBridgeJniTest, HintCompletionFromTheHostDispatchesItsEvent)
{
    listenFor(NativeCallbacks::kHintEvent);
    // The first argument selects the hint rather than the tweet, the second says whether it was
    // completed. An uncompleted hint dispatches nothing, even after several frames.
    completeOnHostThread(true, false);
    step(3);
    EXPECT_EQ(events_, 0);
    completeOnHostThread(true, true);
    step();
    EXPECT_EQ(events_, 1);
}

TEST_F(HostBridgeJniTest, TweetCompletionFromTheHostDispatchesAfterATenthOfASecond)
{
    runScene(engine::Scene::create());
    listenFor(NativeCallbacks::kTweetEvent);
    completeOnHostThread(false, false);
    // Twenty frames are far more than the delay needs, so the missing event is not merely late.
    step(20);
    EXPECT_EQ(events_, 0);
    completeOnHostThread(false, true);
    step(5);  // the posted work starts the delay in the first frame; 0.1 s is six frames
    EXPECT_EQ(events_, 0);
    // Eight frames in all, which is past the starting frame plus the six of the delay.
    step(3);
    EXPECT_EQ(events_, 1);
    // The delayed dispatch must happen once and not repeat.
    step(10);
    EXPECT_EQ(events_, 1);
}

// A host that binds its natives by name, without JNI_OnLoad, finds them under its class names.
TEST(HostBridgeJniExports, NativesAreExportedUnderTheHostClassNames)
{
    // Builds the name JNI looks up, such as Java_com_rolvena_game_ followed by class and method.
    // Only slashes are replaced: JNI writes an underscore inside a name as _1, so this works only
    // for names without one.
    auto exported = [](const char* className, const char* method) {
        std::string symbol = std::string("Java_") + className + "_" + method;
        for (char& c : symbol) {
            if (c == '/') c = '_';
        }
        // RTLD_DEFAULT searches the symbols visible to the dynamic linker, so a native that is
        // linked in but not exported counts as missing.
        return dlsym(RTLD_DEFAULT, symbol.c_str()) != nullptr;
    };
    EXPECT_TRUE(exported(kHostActivityClass, "windowSizeX"));
    EXPECT_TRUE(exported(kHostActivityClass, "windowSizeY"));
    EXPECT_TRUE(exported(kHintHelperClass, "hintNormCompleted"));
    EXPECT_TRUE(exported(kTwitterRewardHelperClass, "tweetCompleted"));
}

}  // namespace
