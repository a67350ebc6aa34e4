#pragma once

#include <string>
#include <variant>
#include <vector>

/// One host operation as it travels to the host: the game's name for it, the host method with its
/// JNI signature, and the arguments in order. Strings are UTF-8.
using HostArg = std::variant<int, float, long long, std::string>;

struct HostCall {
    const char* function = "";   // the C function the game called
    const char* method = "";     // static method of the host activity
    const char* signature = "";  // JNI signature of that method
    std::vector<HostArg> args;
    /// Index in args of a text the player shares, or -1.
    int shareTextArg = -1;
};

/// Where host operations go: the JNI bridge while a Java VM is attached, the desktop host otherwise.
class HostChannel {
public:
    virtual ~HostChannel() = default;
    virtual void callVoid(const HostCall& call) = 0;
    /// False when the host cannot answer.
    virtual bool callBool(const HostCall& call) = 0;
};

/// Logs each call with the tag "NativeInterface" and answers every query false. With a window it
/// also answers as a desktop can: links (more apps, our apps, web pages) open in the browser, the
/// leaderboard shows the three best distances kept here, and a shared text goes to the clipboard,
/// each with a short notice over the game.
class DesktopHost : public HostChannel {
public:
    void callVoid(const HostCall& call) override;
    bool callBool(const HostCall& call) override;
    /// "launchWebView(quelto_appinfo)".
    static std::string describe(const HostCall& call);
    /// Where the desktop sends the more-apps and our-apps links.
    static constexpr const char* kAppsUrl = "https://rolvena.example/apps";
};

/// The channel in use (the desktop host unless one is set). Safe to call from any thread.
HostChannel* currentHostChannel();
/// Not owned; nullptr restores the desktop host.
void setHostChannel(HostChannel* channel);
