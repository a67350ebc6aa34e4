#pragma once

#include <string>

/// The desktop host's own notice: a line of text in a dark box near the bottom of the window,
/// over whatever screen runs, gone after a while. Play goes on under it; a new notice replaces
/// the one showing.
class HostNotice {
public:
    static constexpr float kSeconds = 2.0f;

    static void show(const std::string& text, float seconds = kSeconds);
    /// The text showing now, or "" (tests).
    static std::string current();
};
