/*
 * Re-rides one replay file if a path was given, else the stored best replays. For a file, load
 * must succeed before run, which otherwise would check a replay that nothing has filled.
 */
#include "ReplayCheck.h"

#include "Game/BestReplayCheck.h"
#include "Game/ReplayRider.h"

ReplayCheck::ReplayCheck(const CommandLineOptions& options) : verifyPath_(options.verifyPath) {}

bool ReplayCheck::isAsked(const CommandLineOptions& options)
{
    return !options.verifyPath.empty() || options.verifyBest;
}

bool ReplayCheck::load(std::string& error)
{
    return verifyPath_.empty() || RunReplayParser::load(verifyPath_, replay_, error);
}

bool ReplayCheck::run(const RunLog::Printer& print) const
{
    if (verifyPath_.empty()) return verifyBestReplays(print);
    const ReplayRider::Verdict verdict = ReplayRider::verify(replay_);
    print(verdict.line);
    return verdict.verified;
}
