#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Game/RunReplay.h"

/// Every finished run's replay, in the settings file beside the best distances. Runs are numbered
/// from 1 in the order they were kept; the three best places of the normal table name the run
/// that set them. What is kept: the runs of the three best places and the last kLastRuns runs.
class RunArchive {
public:
    static constexpr int kLastRuns = 20;
    static constexpr int kBestPlaces = 3;

    /// Runs `work` and commits everything it wrote at once: a kill leaves all of it or none, and no
    /// other copy of the game writes between its reads and its writes. False when nothing was kept.
    static bool transact(const std::function<void()>& work);
    /// Stores a new run; returns its number. Call inside transact, with the best table's update.
    static int addRun(const RunReplay& replay);
    /// The run that set best place `place` (1-3), 0 when none is known.
    static int getBestRun(int place);
    static void setBestRun(int place, int run);
    /// Drops every run neither in a best place nor among the last kLastRuns.
    static void prune();

    static std::optional<RunReplay> loadRun(int run);
    /// The stored numbers of runs, lowest first.
    static std::vector<int> getRuns();
    /// The replay of best place 1, if it is stored and reads back.
    static std::optional<RunReplay> getBestReplay();
};
