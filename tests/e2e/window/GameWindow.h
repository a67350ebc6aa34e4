// The rolvena binary in a real X window, driven from outside: a child process whose output is read
// line by line as it comes, clicks sent with xdotool, and grabs of the window read back as pixels.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace window_test {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

/// Runs a program to its end; its stdout comes back in `out`. -1 when it cannot start or is killed.
int runTool(const std::vector<std::string>& argv, std::string* out = nullptr);

/// One run of the binary. Killed (SIGKILL) and reaped when it goes out of scope still running, so a
/// failed assertion never leaves a window behind.
class GameProcess {
public:
    struct Line {
        bool fromStdout = false;
        std::string text;
    };
    /// A line that matched: its index among all lines, and the regex groups (0 is the whole match).
    struct Match {
        std::size_t index = 0;
        std::vector<std::string> groups;
        bool found = false;
        explicit operator bool() const { return found; }
    };

    explicit GameProcess(const std::vector<std::string>& args);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// The first line from `from` on (stdout or stderr) in which `pattern` is found; waits for it
    /// until `timeout`, or until the process has exited and all its output is read.
    Match waitFor(const std::string& pattern, std::size_t from = 0, Millis timeout = 10s);
    /// The frame number of the first "frame N shown" line from `from` on with N >= `atLeast`; waits
    /// for it as waitFor does. -1 when none came. A frame is on screen once its line is out.
    long long waitForFrame(unsigned long long atLeast, std::size_t from = 0, Millis timeout = 10s);
    /// Waits for `count` frames drawn and shown after line `from`; the last one's number, or -1.
    long long waitFramesShown(std::size_t from, unsigned long long count, Millis timeout = 10s);
    std::size_t lineCount() const;
    std::vector<Line> lines() const;
    std::vector<std::string> stdoutLines() const;
    /// Everything it wrote to stderr but the frame lines, for failure messages.
    std::string stderrText() const;
    /// Writes all its lines to `file` when it goes, for a look at a failed run.
    void keepLog(const std::filesystem::path& file) { logFile_ = file; }

    /// SIGTERM, then the exit; see exitStatus.
    int terminate(Millis timeout = 10s);
    /// The exit code once it has exited by itself within `timeout`; -1 for a timeout (it is
    /// killed then) or a death by signal.
    int waitExit(Millis timeout);

private:
    void readOutput(int outFd, int errFd);
    void kill();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
    bool outputClosed_ = false;
    std::filesystem::path logFile_;
};

/// A grab of a window: 8-bit RGB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    struct Rgb {
        int r, g, b;
    };
    Rgb at(int x, int y) const;
    /// Share of the pixels in the box (pixels, top-left origin, clipped) for which `test` holds.
    double share(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const;
    /// Mean of (r + g + b) / 3 in the box.
    double brightness(int x0, int y0, int x1, int y1) const;
    /// Number of different colours, and the share of the commonest one.
    std::size_t colourCount() const;
    double commonestShare() const;
};

/// Where the game's 320 x 480 point picture lands in a window's drawable, scaled with its aspect
/// kept and centred (letterboxed when the window's aspect is not 2:3).
class DesignMapping {
public:
    DesignMapping(int windowWidth, int windowHeight);
    /// Design point (origin bottom-left) to window pixel (origin top-left).
    void toPixel(double x, double y, int& px, int& py) const;
    /// The design point that a click at window pixel (px, py) should reach.
    void toDesign(int px, int py, double& x, double& y) const;
    /// A box of half-size (hw, hh) points around a design point, as pixels.
    struct Box {
        int x0, y0, x1, y1;
    };
    Box box(double x, double y, double hw, double hh) const;
    /// Drawn picture's left edge in pixels (0 for a 2:3 window).
    double left() const { return left_; }

private:
    int height_;
    double scale_;  // pixels per point
    double left_;
    double bottom_;
};

/// The window of a running game, found by its process id.
class GameWindow {
public:
    /// Waits for the game's window to be mapped; false when it does not show within `timeout`.
    bool find(pid_t pid, Millis timeout = 10s);
    const std::string& id() const { return id_; }
    /// The window's inner size in pixels, as X reports it.
    bool size(int& width, int& height) const;
    /// Resizes the window and waits until X reports the new size.
    bool resize(int width, int height, Millis timeout = 5s);
    /// Pointer to window pixel (px, py), then a press and release of the left button.
    bool clickAt(int px, int py) const;
    bool moveTo(int px, int py) const;
    bool press() const;
    bool release() const;
    /// Grabs what the window shows now, as the X server has it.
    bool grab(const std::filesystem::path& file, Picture& picture) const;
    /// Grabs again until the window shows more than one colour (the first frame can take a while
    /// on a busy machine); false when it stays flat for `timeout`.
    bool grabDrawn(const std::filesystem::path& file, Picture& picture, Millis timeout = 5s) const;

private:
    std::string id_;
};

/// Colour classes of the art, for telling screens apart by what they draw.
inline bool isGreen(Picture::Rgb c)
{
    return c.g > c.r + 60 && c.g > c.b + 60;
}
inline bool isBlue(Picture::Rgb c)
{
    return c.b > c.r + 100 && c.b > c.g + 40;
}
inline bool isOrange(Picture::Rgb c)
{
    return c.r > 200 && c.r > c.g + 60 && c.g > c.b + 60;
}
inline bool isCream(Picture::Rgb c)
{
    return c.r > 200 && c.g > 200 && c.b > 200 && c.r >= c.b;
}
inline bool isDark(Picture::Rgb c)
{
    return c.r < 80 && c.g < 80 && c.b < 80;
}
inline bool isBlack(Picture::Rgb c)
{
    return c.r < 8 && c.g < 8 && c.b < 8;
}
/// The slate beside the game's picture (Gles2RenderBackend::kBackdropRgb).
inline bool isBackdrop(Picture::Rgb c)
{
    return std::abs(c.r - 22) <= 2 && std::abs(c.g - 26) <= 2 && std::abs(c.b - 38) <= 2;
}

/// A box of a screen (design points: centre and half-size) that must be mostly of one colour class.
struct Probe {
    const char* what;
    double x, y, halfWidth, halfHeight;
    bool (*test)(Picture::Rgb);
    double minShare;
};

/// The title: sky along the top, and the bodies of the start and ranking buttons just above their
/// bottom outlines, clear of their labels.
inline const std::vector<Probe> kTitleProbes = {{"sky above the icons", 160, 468, 150, 6, isBlue, 0.95},
                                                {"start button", 85, 129, 30, 3, isGreen, 0.9},
                                                {"ranking button", 235, 129, 30, 3, isOrange, 0.9}};

/// Checks every probe on the picture; the failures name the screen and the probe.
void expectProbes(const Picture& picture, const DesignMapping& mapping, const std::vector<Probe>& probes,
                  const std::string& screen);

/// One xdotool that stays up and takes its commands line by line on stdin, so that an event goes
/// out without a program start in between (a few milliseconds, a good part of a frame).
class XdoSession {
public:
    XdoSession();
    ~XdoSession();
    XdoSession(const XdoSession&) = delete;
    XdoSession& operator=(const XdoSession&) = delete;

    bool isOpen() const { return input_ >= 0; }
    /// One xdotool command, e.g. "mousedown 1".
    bool send(const std::string& command);

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

/// Reads a PNG; false when it is missing or unreadable.
bool loadPng(const std::filesystem::path& file, Picture& picture);

/// A fresh directory for the running test and process, under the system's temporary directory.
std::filesystem::path testDirectory();

/// True when an X display is there to open windows on.
bool haveDisplay();

/// Each test gets a directory of its own; with no X display the window tests are skipped.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        dir_ = testDirectory();
    }
    /// A failed test leaves its grabs and logs behind for a look.
    void TearDown() override
    {
        if (dir_.empty()) return;
        if (HasFailure()) {
            std::printf("grabs and logs kept in %s\n", dir_.c_str());
        } else {
            std::filesystem::remove_all(dir_);
        }
    }

    /// The line the engine writes when a scene starts running.
    static std::string scene(const std::string& name) { return "D/Director: running scene " + name + "$"; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace window_test
