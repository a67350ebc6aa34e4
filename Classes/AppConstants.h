#pragma once

/// The TrueType font of every text label.
constexpr const char* kMainFontPath = "fonts/Quelto_Basic.ttf";

/// The screen number told to the host with onSceneEnter.
struct GameSceneCode {
    enum Code : int {
        Play = 0,
        Title = 1,
        Result = 2,
        Help = 3,
        Pause = 4,
    };
};
