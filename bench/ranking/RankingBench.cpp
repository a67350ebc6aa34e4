// rolvena-ranking-bench: the ranking server's figures.
//   verify [--seconds T]        one core re-riding expert runs of 90 to 150 s of play, as a worker
//                               does; prints "ranking verifications per second per core: N"
//   place (--data DIR | --database URL) [--entries N] [--lookups K]
//                               a board of N players (default 1000000), then K place lookups of
//                               random distances; prints "ranking place ms p99 at N entries (KIND): X"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Database.h"
#include "RideRuntime.h"
#include "Store.h"
#include "Worker.h"

namespace {

using namespace ranking;
using Clock = std::chrono::steady_clock;

// Steps are counted at 60 to the second, so the window runs from 5400 to 9000 steps, both ends
// included.
constexpr uint32_t kMinSteps = 60 * 90;
constexpr uint32_t kMaxSteps = 60 * 150;
constexpr std::size_t kRuns = 8;  // different roads, ridden in turn

// The scan starts at index 2 because argv[1] holds the command. The first match wins, and a flag
// that comes last with no value after it yields the default.
std::string flagValue(int argc, char** argv, const std::string& flag, const std::string& otherwise)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (argv[i] == flag) return argv[i + 1];
    }
    return otherwise;
}

int verify(int argc, char** argv)
{
    const double seconds = std::stod(flagValue(argc, argv, "--seconds", "20"));
    RideRuntime runtime(RideRuntime::defaultResources());
    std::vector<ClaimedRun> runs;
    long long steps = 0;
    // Seeds are tried upwards from 1, and rides outside the step window are dropped, so the same
    // build benches the same roads each time.
    for (uint32_t seed = 1; runs.size() < kRuns && seed < 2000; ++seed) {
        const RunReplay replay = runtime.ride(seed);
        if (replay.steps < kMinSteps || replay.steps > kMaxSteps) continue;
        runs.push_back(ClaimedRun{static_cast<long long>(seed), seed, 0, 1ll << 40, replay.format()});
        steps += replay.steps;
    }
    const double meanSeconds = static_cast<double>(steps) / static_cast<double>(runs.size()) / 60.0;
    long long done = 0;
    long long failed = 0;
    // The clock starts only once the runs are ridden and formatted, so making them is not part of
    // the rate.
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    // A run is never cut short: the last one may end past the requested time, which is why the
    // rate divides by the measured time and not by the flag's value.
    while (elapsed < seconds) {
        const Verification outcome = judgeRun(runs[static_cast<std::size_t>(done) % runs.size()], runtime, 0);
        failed += outcome.verified ? 0 : 1;
        ++done;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("ranking verify: %lld runs of %zu roads (%.0f s of play on average) in %.1f s, %lld failed\n", done,
                runs.size(), meanSeconds, elapsed, failed);
    std::printf("ranking verifications per second per core: %.1f\n", static_cast<double>(done) / elapsed);
    return failed == 0 ? 0 : 1;
}

/// N players with bests spread as players' are, few far ahead: metres = 4000 u^2, u uniform.
void fillBoard(Database& database, long long entries)
{
    const bool postgres = std::string(database.kind()) == "postgresql";
    // Both dialects expose the numbers 1 to N as column n of g, so the INSERT below is shared. The
    // BIGINT cast matters because n * 48271 passes the 32-bit range from n = 44489 on.
    const std::string series = postgres ? "generate_series(CAST(1 AS BIGINT), CAST($1 AS BIGINT)) AS g(n)" : "g";
    const std::string with =
        postgres ? "" : "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < $1) ";
    // u is computed from n, not drawn at random, so a given N gives the same spread on every fill.
    // For n = 100000 the remainder is 532132706, u is about 0.248 and 4000 u^2 about 245.6 metres.
    // Half the players land below 1000 metres, where u is under 0.5.
    const Statement fill{"bench_fill",
                         with +
                             "INSERT INTO players (key_hash, name, created_ms, best_metres, best_run, best_ms)"
                             " SELECT 'bench-' || n, 'bench', 0,"
                             " CAST(4000.0 * ((n * 48271) % 2147483647 / 2147483647.0)"
                             " * ((n * 48271) % 2147483647 / 2147483647.0) AS INTEGER), -n, 0 FROM " +
                             series};
    const Statement clear{"bench_clear", "DELETE FROM metre_counts"};
    // One row per distance with the number of players whose best it is. It is recounted from the
    // whole players table, so it must run after the fill, and after the clear so that old rows are
    // not counted beside the new.
    const Statement count{"bench_count",
                          "INSERT INTO metre_counts (metres, players) SELECT best_metres, COUNT(*) FROM players"
                          " WHERE best_metres IS NOT NULL GROUP BY best_metres"};
    std::unique_ptr<Connection> connection = database.connect();
    Transaction transaction(*connection, true);
    connection->run(fill, {entries});
    connection->run(clear, {});
    connection->run(count, {});
    transaction.commit();
}

int place(int argc, char** argv)
{
    const std::string dataDir = flagValue(argc, argv, "--data", "");
    const std::string url = flagValue(argc, argv, "--database", "");
    const long long entries = std::stoll(flagValue(argc, argv, "--entries", "1000000"));
    const int lookups = std::stoi(flagValue(argc, argv, "--lookups", "10000"));
    std::unique_ptr<Database> database = openDatabase(dataDir, url);
    database->migrate();
    const Clock::time_point filling = Clock::now();
    fillBoard(*database, entries);
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - filling).count();
    Store store(*database);
    // The fixed seed repeats the same distances from run to run. They are uniform over the board's
    // range, unlike the bests, which crowd at the low end.
    std::mt19937 random(29);
    std::uniform_int_distribution<long long> metres(0, 4000);
    // The same places counted on the board's ordered index instead, in turns with the sums.
    const Statement counted{"bench_counted",
                            "SELECT 1 + COUNT(*) FROM players WHERE best_metres IS NOT NULL AND best_metres > $1"};
    std::unique_ptr<Connection> connection = database->connect();
    std::vector<double> summed;
    std::vector<double> indexed;
    int wrong = 0;
    for (int i = 0; i < lookups; ++i) {
        const long long distance = metres(random);
        const Clock::time_point start = Clock::now();
        const long long byCounts = store.placeOf(distance);
        // The sample is taken before the index query runs, so the slow count stays out of the
        // summed figures.
        summed.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (i % 10 != 0) continue;  // the index's count is slow: every tenth lookup
        const Clock::time_point again = Clock::now();
        const long long byIndex = connection->run(counted, {distance}).at(0).integer(0);
        indexed.push_back(std::chrono::duration<double, std::milli>(Clock::now() - again).count());
        // Adds one when the two methods disagree on a place.
        wrong += byIndex != byCounts;
    }
    // Sorts the caller's vector in place and takes the value 99 hundredths of the way up: index
    // 990 of 1000 samples.
    const auto p99 = [](std::vector<double>& ms) {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    };
    std::printf(
        "ranking place: %lld entries filled in %.1f s; %d lookups; counted on the ordered index instead: "
        "p99 %.3f ms over %zu lookups, %d places differ\n",
        entries, fillSeconds, lookups, p99(indexed), indexed.size(), wrong);
    std::printf("ranking place ms p99 at %lld entries (%s): %.3f\n", entries, database->kind(), p99(summed));
    // A differing place fails the command, so the bench also checks the summed counts against the
    // players table.
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "verify") return verify(argc, argv);
    if (command == "place") return place(argc, argv);
    std::fprintf(stderr,
                 "usage: rolvena-ranking-bench verify [--seconds T]\n"
                 "       rolvena-ranking-bench place (--data DIR | --database URL) [--entries N] [--lookups K]\n");
    // Exit code 2 marks a missing or unknown command, apart from the 1 that both commands return
    // for wrong results.
    return 2;
}
