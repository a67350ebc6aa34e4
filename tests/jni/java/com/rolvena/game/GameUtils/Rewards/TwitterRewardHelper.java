package com.rolvena.game.GameUtils.Rewards;

public class TwitterRewardHelper {
    public static native void tweetCompleted(boolean completed);
}
