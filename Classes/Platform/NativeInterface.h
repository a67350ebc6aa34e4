#pragma once

/* The operations the game asks of its host application. On the phone each one calls a static
 * method of the host activity over JNI; on the desktop a desktop host logs it. Called from the
 * game's main thread; fire-and-forget except for the two boolean queries, which answer false when
 * the host cannot be reached. */

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

void setWindowSize(float width, float height);
/* code: a GameSceneCode (0 play, 1 title, 2 result, 3 help, 4 pause overlay). */
void onSceneEnter(int code);
void rankingShowLeaderBoard(int board);
void rankingReportScore(long long score, int board);
void launchWebView(const char* page);
void addWebViewJNI(const char* text);
void closeWebViewJNI(void);
void launchTwitter(int number, long long score, const char* text);
void launchTwitterWithMessage(const char* text);
void launchTwitterWithImage(const char* text, const char* imagePath);
void showReviewPopup(void);
void reportFlurryWithGameCount(int count);
void reportFlurryWithEvent(const char* event);
void showWallAd(void);
void showInterstitialAdWithCount(int count);
void showInterstitialAdEveryTime(void);
void showExitAd(void);
void showFelloLocalNotification(const char* text, int number, const char* detail);
void cancelFelloLocalNotification(const char* text);
void showIndicator(void);
void hideIndicator(void);
void showHintAlert(const char* text, int number);
void showPopAdInterstitialWithTag(const char* tag);
bool showPopAdReviewRequestWithTag(const char* tag);
void oauthLaunchTwitterWithMessage(const char* text);
void oauthLaunchTwitterWithImage(const char* text, const char* imagePath);
bool getIsConnected(void);
/* Always true: the host is not asked. */
bool getIsNeedToDisplay(void);

#ifdef __cplusplus
}
#endif
