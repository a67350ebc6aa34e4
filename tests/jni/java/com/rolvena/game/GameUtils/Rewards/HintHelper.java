package com.rolvena.game.GameUtils.Rewards;

public class HintHelper {
    public static native void hintNormCompleted(boolean completed);
}
