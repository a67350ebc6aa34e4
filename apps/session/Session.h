// What drives a launch of the game besides the player, the same in the window, headless and the page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Game/RunLog.h"
#include "Game/TouchRecording.h"

class ScreenPlayer;
namespace engine {
class GLView;
}

/// The flags that set up the game itself, before anything logs or builds a world: the log level
/// and the development switches (rocks, a forced piece, the physics overlay).
void applyLaunchFlags(const CommandLineOptions& options);

/// The autopilot, a replay of recorded touches, the touch recorder and the log of a player's runs,
/// called around every frame by the platform's loop. Frames are counted by the Director, so a
/// window, a headless run and the page number them alike.
class Session {
public:
    /// `options` must outlive the session; `print` gets the run lines and summaries.
    Session(const CommandLineOptions& options, RunLog::Printer print);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// A player's runs are reported even when nothing is recorded or replayed (the page's console
    /// shows them). Set before open().
    void setReportsPlayerRuns(bool reports) { reportsPlayerRuns_ = reports; }

    /// Applies the ghost flags and opens the files. 0, or the exit status with `error` set ("--replay:
    /// ..."): 1 when a file cannot be opened, 2 when the recording to replay is not one.
    int open(std::string& error);
    void beforeFrame();
    /// True once, after the frame where the replay is over (its last touch played, its last run
    /// reported): the session has asked the Director to end.
    bool afterFrame();
    /// The autopilot ends the game after its runs, a replay once over; a player's launch never does.
    bool endsGame() const { return screenPlayer_ != nullptr || replayOver_; }
    /// "runs: ..." of the autopilot or of the replayed runs; "" for a player.
    std::string summary() const;
    /// Stops recording and prints the summary.
    void finish();
    /// Frames run; the Director's own count is gone once the platform has shut it down.
    uint64_t framesRun() const { return framesRun_; }

private:
    void attach(engine::GLView* view);
    void playReplay(uint64_t frame);
    bool isReplayOver() const;
    void recordSeed(uint32_t seed);

    const CommandLineOptions& options_;
    RunLog::Printer print_;
    bool reportsPlayerRuns_ = false;
    TouchReplayer replayer_;
    std::unique_ptr<TouchRecorder> recorder_;
    std::unique_ptr<ScreenPlayer> screenPlayer_;
    std::optional<RunLog> runLog_;
    bool attached_ = false;
    bool replayOver_ = false;
    uint64_t framesRun_ = 0;
};
