package com.rolvena.game;

import com.rolvena.game.GameUtils.Rewards.HintHelper;
import com.rolvena.game.GameUtils.Rewards.TwitterRewardHelper;
import java.util.ArrayList;
import java.util.List;

/** The host activity as the JNI tests see it: every operation records its name and arguments. */
public class RolvenaActivity {
    private static final List<String> calls = new ArrayList<>();
    /** Answers of the two queries. */
    public static boolean connected = false;
    public static boolean reviewShown = false;
    /** When set, showExitAd throws. */
    public static boolean throwOnExitAd = false;

    static synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method);
        for (Object arg : args) {
            line.append('|').append(arg);
        }
        calls.add(line.toString());
    }

    /** The calls recorded since the last take, oldest first. */
    public static synchronized String[] takeCalls() {
        String[] taken = calls.toArray(new String[0]);
        calls.clear();
        return taken;
    }

    public static void setWindowSize(float width, float height) { record("setWindowSize", width, height); }
    public static void onSceneEnter(int code) { record("onSceneEnter", code); }
    public static void rankingShowLeaderBoard(int board) { record("rankingShowLeaderBoard", board); }
    public static void rankingReportScore(long score, int board) { record("rankingReportScore", score, board); }
    public static void launchWebView(String page) { record("launchWebView", page); }
    public static void addWebView(String text) { record("addWebView", text); }
    public static void closeWebView() { record("closeWebView"); }
    public static void launchTwitter(int number, long score, String text) { record("launchTwitter", number, score, text); }
    public static void launchTwitterWithMessage(String text) { record("launchTwitterWithMessage", text); }
    public static void launchTwitterWithImage(String text, String path) { record("launchTwitterWithImage", text, path); }
    public static void showReviewPopup() { record("showReviewPopup"); }
    public static void reportFlurryWithGameCount(int count) { record("reportFlurryWithGameCount", count); }
    public static void reportFlurryWithEvent(String event) { record("reportFlurryWithEvent", event); }
    public static void showWallAd() { record("showWallAd"); }
    public static void showOptionalAd(int count) { record("showOptionalAd", count); }
    public static void showOptionalAdRank() { record("showOptionalAdRank"); }
    public static void showExitAd() {
        record("showExitAd");
        if (throwOnExitAd) {
            throw new IllegalStateException("no exit ad today");
        }
    }
    public static void showFelloLocalNotification(String text, int number, String detail) {
        record("showFelloLocalNotification", text, number, detail);
    }
    public static void cancelFelloLocalNotification(String text) { record("cancelFelloLocalNotification", text); }
    public static void showIndicator() { record("showIndicator"); }
    public static void hideIndicator() { record("hideIndicator"); }
    public static void showHintAlert(String text, int number) { record("showHintAlert", text, number); }
    public static void showPopAdInterstitialWithTag(String tag) { record("showPopAdInterstitialWithTag", tag); }
    public static boolean showPopAdReviewRequestWithTag(String tag) {
        record("showPopAdReviewRequestWithTag", tag);
        return reviewShown;
    }
    public static void oauthLaunchTwitterWithMessage(String text) { record("oauthLaunchTwitterWithMessage", text); }
    public static void oauthLaunchTwitterWithImage(String text, String path) {
        record("oauthLaunchTwitterWithImage", text, path);
    }
    public static boolean getIsConnected() {
        record("getIsConnected");
        return connected;
    }

    public static native float windowSizeX();
    public static native float windowSizeY();

    /** Calls a reward callback the way the host does: from a thread of its own, waiting for it. */
    public static void completeOnHostThread(boolean hint, boolean completed) throws InterruptedException {
        Thread host = new Thread(() -> {
            if (hint) {
                HintHelper.hintNormCompleted(completed);
            } else {
                TwitterRewardHelper.tweetCompleted(completed);
            }
        });
        host.start();
        host.join();
    }
}
