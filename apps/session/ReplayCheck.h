// The replay checks that a launch runs instead of play.
#pragma once

#include <string>

#include "CommandLine.h"
#include "Game/RunLog.h"
#include "Game/RunReplay.h"

/// --verify FILE re-rides one run replay, --verify-best the stored replays of the best distances;
/// both once the launch has loaded the resources, each in a world of its own.
class ReplayCheck {
public:
    explicit ReplayCheck(const CommandLineOptions& options);

    /// Whether the flags ask for a check.
    static bool isAsked(const CommandLineOptions& options);
    /// Reads the run replay of --verify (--verify-best has nothing to read); false with `error` set.
    bool load(std::string& error);
    /// Prints one line per replay ridden ("verified: ..." or what differs); true when every one
    /// ended where it says.
    bool run(const RunLog::Printer& print) const;

private:
    std::string verifyPath_;  // "": the stored best ones
    RunReplay replay_;
};
