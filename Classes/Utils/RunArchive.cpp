/*
 * Replays are kept as text blobs keyed by run number, while the last number given out and the run
 * behind each best place are integers in the same store. prune judges by both, so it belongs after
 * addRun and setBestRun; before them it would work from the old table.
 */
#include "Utils/RunArchive.h"

#include "Utils/PrivateUserDefault.h"
#include "engine/storage/UserDefault.h"

namespace {

constexpr const char* kLastRunKey = "LastRunNumber";
constexpr const char* kBestRunKey = "BestScore_Run_%d";
constexpr const char* kRunTable = "runs";  // one row a run, keyed by its number

engine::UserDefault* store()
{
    return engine::UserDefault::getInstance();
}
std::string key(const char* name)
{
    return PrivateUserDefault::getKeyName(name);
}
std::string key(const char* pattern, int index)
{
    return PrivateUserDefault::getKeyName(pattern, index);
}

}  // namespace

bool RunArchive::transact(const std::function<void()>& work)
{
    return store()->transact(work);
}

int RunArchive::addRun(const RunReplay& replay)
{
    // Counts from a stored number rather than from the rows, so a pruned run's number is not given
    // out again. With no counter yet the first run is 1.
    const int run = store()->getIntegerForKey(key(kLastRunKey), 0) + 1;
    store()->setIntegerForKey(key(kLastRunKey), run);
    store()->setBlob(kRunTable, run, replay.format());
    return run;
}

int RunArchive::getBestRun(int place)
{
    return store()->getIntegerForKey(key(kBestRunKey, place), 0);
}

void RunArchive::setBestRun(int place, int run)
{
    store()->setIntegerForKey(key(kBestRunKey, place), run);
}

void RunArchive::prune()
{
    const int last = store()->getIntegerForKey(key(kLastRunKey), 0);
    for (int run : getRuns()) {
        bool best = false;
        // An empty place reads as 0 and matches no run, as numbers start at 1.
        for (int place = 1; place <= kBestPlaces; ++place) best = best || getBestRun(place) == run;
        // With last = 50, runs 31 to 50 stay, and 30 and below go unless they hold a place.
        if (!best && run <= last - kLastRuns) store()->deleteBlob(kRunTable, run);
    }
}

std::optional<RunReplay> RunArchive::loadRun(int run)
{
    if (run <= 0) return std::nullopt;
    const std::optional<std::string> text = store()->getBlob(kRunTable, run);
    RunReplay replay;
    std::string error;
    if (!text || !RunReplayParser::parse(*text, "run " + std::to_string(run), replay, error)) return std::nullopt;
    return replay;
}

std::vector<int> RunArchive::getRuns()
{
    std::vector<int> runs;
    for (const int64_t run : store()->getBlobIds(kRunTable)) runs.push_back(static_cast<int>(run));
    return runs;
}

std::optional<RunReplay> RunArchive::getBestReplay()
{
    return loadRun(getBestRun(1));
}
