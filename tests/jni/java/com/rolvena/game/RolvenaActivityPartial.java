package com.rolvena.game;

/** A host that lacks most operations and declares one with the wrong signature. */
public class RolvenaActivityPartial {
    public static void launchWebView(String page) { RolvenaActivity.record("partial.launchWebView", page); }
    /** The game expects ()Z. */
    public static int getIsConnected() {
        RolvenaActivity.record("partial.getIsConnected");
        return 1;
    }
}
