// rolvena-ranking-load: the ranking's own tools for tests and benchmarks.
//   ride [--novice] SEED...      the autopilot rides each seed; one JSON line per run:
//                                {"seed": S, "metres": M, "steps": N, "replay": "..."}
//   load URL [--steps C1,C2,..] [--count N] [--seconds T]
//                                submissions to a running server from C concurrent clients each
//                                step, at most N submissions or T seconds a step; prints each step's
//                                rate and p99, then "ranking submissions per second at p99 100 ms: N"
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "RideRuntime.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Reads all arguments before the first ride, so --novice applies to every seed wherever it stands.
// Seeds start at argv[2], after the command word.
int ride(int argc, char** argv)
{
    bool novice = false;
    std::vector<uint32_t> seeds;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--novice") {
            novice = true;
        } else {
            seeds.push_back(static_cast<uint32_t>(std::stoul(arg)));
        }
    }
    ranking::RideRuntime runtime(ranking::RideRuntime::defaultResources());
    for (uint32_t seed : seeds) {
        const RunReplay replay = runtime.ride(seed, novice);
        const std::string line =
            json{{"seed", seed}, {"metres", replay.metres}, {"steps", replay.steps}, {"replay", replay.format()}}
                .dump();
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

struct Target {
    std::string host;
    int port = 0;
};

bool parseUrl(const std::string& url, Target& out)
{
    const std::string prefix = "http://";
    if (url.rfind(prefix, 0) != 0) return false;
    const std::string rest = url.substr(prefix.size());
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) return false;
    out.host = rest.substr(0, colon);
    out.port = std::stoi(rest.substr(colon + 1));
    return true;
}

struct Ticket {
    std::string key;
    std::string ticket;
};

/// `count` tickets over `players` new players, fetched by `clients` clients at once.
std::vector<Ticket> fetchTickets(const Target& target, std::size_t players, std::size_t count, int clients)
{
    // Both vectors get their full size up front. Each thread then writes only the slot whose index
    // it drew from the atomic counter, so no lock is needed.
    std::vector<std::string> keys(players);
    std::vector<Ticket> tickets(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&](bool makePlayers) {
        httplib::Client client(target.host, target.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (;;) {
            const std::size_t i = next++;
            if (i >= (makePlayers ? players : count)) return;
            // An explicit empty object, because a default-constructed json would be sent as null.
            // Without a key in it, the server makes a new player.
            json body = json::object();
            // Deals the tickets out in turn: with 1000 players, ticket 1003 belongs to player 3,
            // and 20000 tickets make 20 for each.
            if (!makePlayers) body["key"] = keys[i % players];
            const auto answer = client.Post("/v1/tickets", body.dump(), "application/json");
            // One refusal ends the whole tool, as the step would lack tickets. A server's rate
            // limits must therefore be set high enough for all these requests from one address. A
            // printed status of 0 means no answer came at all.
            if (!answer || answer->status != 201) {
                std::fprintf(stderr, "rolvena-ranking-load: ticket refused (%d)\n", answer ? answer->status : 0);
                std::exit(1);
            }
            const json got = json::parse(answer->body);
            if (makePlayers) {
                keys[i] = got["key"];
            } else {
                tickets[i] = Ticket{keys[i % players], got["ticket"]};
            }
        }
    };
    // The first pass creates the players and the second fetches their tickets. Joining the threads
    // in between guarantees that every key is written before another thread reads it.
    for (bool makePlayers : {true, false}) {
        next = 0;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) threads.emplace_back(work, makePlayers);
        for (std::thread& thread : threads) thread.join();
    }
    return tickets;
}

struct StepResult {
    double perSecond = 0.0;
    double p99Ms = 0.0;
    // Submissions sent, with the failed ones included.
    std::size_t done = 0;
    std::size_t failed = 0;
    std::string failures;  // how many of each kind
};

// Sends each ticket at most once, from `clients` threads, until the tickets or the time run out.
// Failures are counted both as a total and by kind.
StepResult runStep(const Target& target, const std::vector<Ticket>& tickets, const std::string& replay, int clients,
                   double seconds)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::mutex mutex;
    std::map<std::string, std::size_t> failures;
    std::vector<double> latencies;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto work = [&] {
        httplib::Client client(target.host, target.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // Each thread gathers its own latencies and merges them once at the end, so the clients do
        // not wait on a shared lock between successful requests.
        std::vector<double> mine;
        // The deadline is checked only before a send: a request already under way is finished and
        // counted.
        while (Clock::now() < deadline) {
            const std::size_t i = next++;
            if (i >= tickets.size()) break;
            const std::string body = json{
                {"ticket", tickets[i].ticket},
                {"key", tickets[i].key},
                {"name", "load"},
                {"replay", replay}}.dump();
            // The clock starts after the body has been built, so the latency covers the exchange
            // with the server and not the JSON work.
            const Clock::time_point sent = Clock::now();
            const auto answer = client.Post("/v1/runs", body, "application/json");
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            if (!answer || answer->status != 202) {
                ++failed;
                const std::string why =
                    answer ? "status " + std::to_string(answer->status) : httplib::to_string(answer.error());
                std::lock_guard<std::mutex> lock(mutex);
                ++failures[why];
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
    };
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    // Taken after the joins, so answers that arrive past the deadline lengthen the time the rate
    // is divided by.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    StepResult result;
    result.done = latencies.size();
    result.failed = failed;
    for (const auto& [why, count] : failures) {
        result.failures += (result.failures.empty() ? "" : ", ") + std::to_string(count) + " " + why;
    }
    result.perSecond = static_cast<double>(latencies.size()) / elapsed;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // The rank is found by integer division: 200 sorted latencies give index 198, the second
        // largest, and a single one gives index 0.
        result.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return result;
}

int load(int argc, char** argv)
{
    if (argc < 3) return 2;
    Target target;
    if (!parseUrl(argv[2], target)) {
        std::fprintf(stderr, "rolvena-ranking-load: want http://HOST:PORT\n");
        return 2;
    }
    std::vector<int> steps{4, 8, 16, 32, 64};
    std::size_t count = 20000;
    double seconds = 10.0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--steps") {
            steps.clear();
            // For "4,16" the first turn reads 4 and moves past the comma; the second finds no
            // comma, reads 16 to the end and sets `at` to the size, which ends the loop.
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t comma = value.find(',', at);
                steps.push_back(std::stoi(value.substr(at, comma - at)));
                at = comma == std::string::npos ? value.size() : comma + 1;
            }
        } else if (flag == "--count") {
            count = std::stoul(value);
        } else if (flag == "--seconds") {
            seconds = std::stod(value);
        }
    }
    // A real ride's replay, on every ticket: the server answers submissions before it rides them.
    std::string replay;
    {
        // The block destroys the runtime before the first request; only the replay's text is kept
        // for the load.
        ranking::RideRuntime runtime(ranking::RideRuntime::defaultResources());
        replay = runtime.ride(1).format();
    }
    double best = 0.0;
    for (int clients : steps) {
        // Each step gets fresh tickets, fetched by 16 clients before its clock starts. The default
        // count of 20000 gives 1000 players; a count of 500 would give 25, so the minimum of 64
        // applies.
        const std::vector<Ticket> tickets = fetchTickets(target, std::max<std::size_t>(64, count / 20), count, 16);
        const StepResult result = runStep(target, tickets, replay, clients, seconds);
        std::printf("ranking load: %d clients: %zu submissions, %zu failed%s%s%s, %.0f per second, p99 %.1f ms\n",
                    clients, result.done, result.failed, result.failures.empty() ? "" : " (", result.failures.c_str(),
                    result.failures.empty() ? "" : ")", result.perSecond, result.p99Ms);
        // Only a step with no failure and a p99 of at most 100 ms can raise the result. If no step
        // qualifies, the final line reports 0.
        if (result.failed == 0 && result.p99Ms <= 100.0) best = std::max(best, result.perSecond);
    }
    std::printf("ranking submissions per second at p99 100 ms: %.0f\n", best);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a command this is empty, matches neither name and leads to the usage text with
    // status 2.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "ride") return ride(argc, argv);
    if (command == "load") return load(argc, argv);
    std::fprintf(stderr,
                 "usage: rolvena-ranking-load ride [--novice] SEED...\n"
                 "       rolvena-ranking-load load http://HOST:PORT [--steps C1,C2] [--count N] [--seconds T]\n");
    return 2;
}
