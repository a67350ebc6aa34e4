/*
 * Turns the game's C calls into HostCall records and hands them to the current host channel. A
 * record holds the C function's name, the host method's name, its JNI signature, the arguments in
 * signature order and the position of a text to share, if there is one. send() passes on calls
 * without a result and ask() the yes-or-no queries. Both look the channel up anew on each call, so
 * a replaced channel takes effect from the next one.
 */
#include "Platform/NativeInterface.h"

#include <string>

#include "Platform/HostChannel.h"

namespace {

constexpr const char* kVoidSig = "()V";
constexpr const char* kIntSig = "(I)V";
constexpr const char* kStringSig = "(Ljava/lang/String;)V";
constexpr const char* kTwoStringSig = "(Ljava/lang/String;Ljava/lang/String;)V";

// Null becomes an empty string, because building a std::string from a null pointer is undefined
// behaviour.
std::string text(const char* utf8)
{
    return utf8 ? std::string(utf8) : std::string();
}

// The arguments must match the signature in order and type. shareTextArg counts from 0 within
// args; -1 marks a call that shares no text.
void send(const char* function, const char* method, const char* signature, std::vector<HostArg> args = {},
          int shareTextArg = -1)
{
    currentHostChannel()->callVoid(HostCall{function, method, signature, std::move(args), shareTextArg});
}

bool ask(const char* function, const char* method, const char* signature, std::vector<HostArg> args = {})
{
    return currentHostChannel()->callBool(HostCall{function, method, signature, std::move(args), -1});
}

}  // namespace

extern "C" {

void setWindowSize(float width, float height)
{
    send("setWindowSize", "setWindowSize", "(FF)V", {width, height});
}

void onSceneEnter(int code)
{
    // RankingChannel recognises this call by its function string and reads the code as an int;
    // with another name or type it would no longer notice screen changes.
    send("onSceneEnter", "onSceneEnter", kIntSig, {code});
}

void rankingShowLeaderBoard(int board)
{
    send("rankingShowLeaderBoard", "rankingShowLeaderBoard", kIntSig, {board});
}

void rankingReportScore(long long score, int board)
{
    send("rankingReportScore", "rankingReportScore", "(JI)V", {score, board});
}

void launchWebView(const char* page)
{
    send("launchWebView", "launchWebView", kStringSig, {text(page)});
}

void addWebViewJNI(const char* content)
{
    // The two names differ here: the first is the C function's, the second the host method's, and
    // the signature belongs to the second.
    send("addWebViewJNI", "addWebView", kStringSig, {text(content)});
}

void closeWebViewJNI(void)
{
    send("closeWebViewJNI", "closeWebView", kVoidSig);
}

void launchTwitter(int number, long long score, const char* message)
{
    // The message is argument 2, after number (0) and score (1).
    send("launchTwitter", "launchTwitter", "(IJLjava/lang/String;)V", {number, score, text(message)}, 2);
}

void launchTwitterWithMessage(const char* message)
{
    send("launchTwitterWithMessage", "launchTwitterWithMessage", kStringSig, {text(message)}, 0);
}

void launchTwitterWithImage(const char* message, const char* imagePath)
{
    // Only the message, argument 0, is marked as the shared text; the image path follows it as
    // argument 1.
    send("launchTwitterWithImage", "launchTwitterWithImage", kTwoStringSig, {text(message), text(imagePath)}, 0);
}

void showReviewPopup(void)
{
    send("showReviewPopup", "showReviewPopup", kVoidSig);
}

void reportFlurryWithGameCount(int count)
{
    send("reportFlurryWithGameCount", "reportFlurryWithGameCount", kIntSig, {count});
}

void reportFlurryWithEvent(const char* event)
{
    send("reportFlurryWithEvent", "reportFlurryWithEvent", kStringSig, {text(event)});
}

void showWallAd(void)
{
    send("showWallAd", "showWallAd", kVoidSig);
}

void showInterstitialAdWithCount(int count)
{
    send("showInterstitialAdWithCount", "showOptionalAd", kIntSig, {count});
}

void showInterstitialAdEveryTime(void)
{
    send("showInterstitialAdEveryTime", "showOptionalAdRank", kVoidSig);
}

void showExitAd(void)
{
    send("showExitAd", "showExitAd", kVoidSig);
}

void showFelloLocalNotification(const char* message, int number, const char* detail)
{
    send("showFelloLocalNotification", "showFelloLocalNotification", "(Ljava/lang/String;ILjava/lang/String;)V",
         {text(message), number, text(detail)});
}

void cancelFelloLocalNotification(const char* message)
{
    send("cancelFelloLocalNotification", "cancelFelloLocalNotification", kStringSig, {text(message)});
}

void showIndicator(void)
{
    send("showIndicator", "showIndicator", kVoidSig);
}

void hideIndicator(void)
{
    send("hideIndicator", "hideIndicator", kVoidSig);
}

void showHintAlert(const char* message, int number)
{
    send("showHintAlert", "showHintAlert", "(Ljava/lang/String;I)V", {text(message), number});
}

void showPopAdInterstitialWithTag(const char* tag)
{
    send("showPopAdInterstitialWithTag", "showPopAdInterstitialWithTag", kStringSig, {text(tag)});
}

bool showPopAdReviewRequestWithTag(const char* tag)
{
    return ask("showPopAdReviewRequestWithTag", "showPopAdReviewRequestWithTag", "(Ljava/lang/String;)Z", {text(tag)});
}

void oauthLaunchTwitterWithMessage(const char* message)
{
    send("oauthLaunchTwitterWithMessage", "oauthLaunchTwitterWithMessage", kStringSig, {text(message)}, 0);
}

void oauthLaunchTwitterWithImage(const char* message, const char* imagePath)
{
    send("oauthLaunchTwitterWithImage", "oauthLaunchTwitterWithImage", kTwoStringSig, {text(message), text(imagePath)},
         0);
}

bool getIsConnected(void)
{
    return ask("getIsConnected", "getIsConnected", "()Z");
}

bool getIsNeedToDisplay(void)
{
    return true;
}

}  // extern "C"
