// The flags of the game, read from the desktop's command line or the page's query string.
#pragma once

#include <cstdint>
#include <string>

/// What the command line asked for. A new flag is one field here and one row in the table of
/// CommandLine.cpp.
struct CommandLineOptions {
    bool help = false;
    bool headless = false;
    uint64_t frames = 0;  // quit after this many frames; 0: run until the game ends
    std::string dataDir;  // the writable path
    int windowWidth = 0;  // pixels; 0: fit the display (headless: 640 x 960)
    int windowHeight = 0;
    std::string screenshot;  // PNG of the last frame drawn (window only)
    std::string autopilot;   // "", "expert" or "novice"
    uint32_t seed = 1;
    bool seedGiven = false;
    int runs = 1;
    bool runsGiven = false;
    bool noRocks = false;
    int piece = 0;  // 0: pieces drawn as usual
    std::string recordPath;
    std::string replayPath;
    std::string verifyPath;      // a run replay to re-ride
    std::string exportBestPath;  // where the best run's replay goes
    bool verifyBest = false;
    bool ghost = false;        // this launch
    std::string ghostSetting;  // "", "on" or "off": the kept choice
    std::string ranking;       // the world ranking's server ("off": none from now on); "": the kept one
    std::string rankingName;   // the player's name on the world board, kept
    int debugPhysics = 0;      // 0: no overlay
    bool verbose = false;      // debug log lines too
};

/// Fills `options` from argv; returns "" on success, else what is wrong (one line, no prefix).
/// `options.dataDir` starts as the default from the environment.
std::string parseCommandLine(int argc, const char* const argv[], CommandLineOptions& options);

/// What is wrong with the flags taken together (one line, no prefix), or "".
std::string checkCommandLine(const CommandLineOptions& options);

/// Which flags ask for more than one thing to drive the launch (the autopilot, a replay, one of the
/// replay tools): one line, no prefix, or "". Help is not shown for these.
std::string conflictingFlags(const CommandLineOptions& options);

/// $XDG_DATA_HOME/rolvena, else $HOME/.local/share/rolvena.
std::string defaultDataDir();

/// The usage text, one line per flag.
std::string commandLineUsage();
