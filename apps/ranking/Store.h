// The ranking's rules over its database: players and their keys, tickets, the queue of runs to
// verify, and the board (each player's best verified run, with a count of players per metre).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "Requests.h"

namespace ranking {

/// Milliseconds since the epoch.
int64_t nowMs();

struct StoreSettings {
    int64_t ticketLifetimeMs = 24ll * 3600 * 1000;  // a run ridden offline may be sent a day later
};

/// A refusal a client can act on: an HTTP status and a reason.
struct Refusal {
    int status = 0;
    std::string reason;
};

struct IssuedTicket {
    std::string ticket;
    uint32_t seed = 0;
    int64_t expiresMs = 0;
    std::optional<std::string> newKey;  // set when this ticket made the player
};

struct RunState {
    long long id = 0;
    std::string status;  // queued, verified, rejected
    std::string reason;
    long long metres = 0;
    long long place = 0;  // the place its distance holds now (verified only)
    bool ranked = false;  // it is its player's entry on the board
};

struct BoardEntry {
    long long place = 0;
    std::string name;
    long long metres = 0;
    long long run = 0;
    bool operator==(const BoardEntry&) const = default;
};

struct Board {
    std::vector<BoardEntry> top;
    std::vector<BoardEntry> around;  // the player's own entry with its neighbours; empty without one
    long long entries = 0;
};

/// A claimed run, leased to one worker until `leaseUntilMs`.
struct ClaimedRun {
    long long id = 0;
    uint32_t ticketSeed = 0;
    int64_t issuedMs = 0;
    int64_t receivedMs = 0;
    std::string replay;
};

struct Verification {
    bool verified = false;
    long long metres = 0;
    std::string reason;  // rejected: why
};

class Store {
public:
    Store(Database& database, StoreSettings settings = {});

    std::optional<Refusal> issueTicket(const TicketRequest& request, int64_t now, IssuedTicket& out);
    /// Queues a checked submission; its ticket is used by it, whatever its verification says.
    std::optional<Refusal> submitRun(const RunSubmission& submission, int64_t now, long long& runId);
    std::optional<RunState> runState(long long id);
    Board board(const BoardQuery& query);
    /// The replay of a verified run.
    std::optional<std::string> replayOf(long long id);
    long long queuedRuns();
    /// 1 + the number of players whose best is more than `metres`.
    long long placeOf(long long metres);

    /// The next queued run whose lease is free, leased to `worker` for `leaseMs`: runs that may
    /// change the board first, then the rest in the order they came.
    std::optional<ClaimedRun> claimRun(const std::string& worker, int64_t now, int64_t leaseMs);
    /// Writes the outcome if `worker` still holds the run's lease; false when it lost it (then
    /// another worker has the run, and nothing is written).
    bool completeRun(const std::string& worker, long long id, const Verification& outcome, int64_t now);

    ConnectionPool& pool() { return pool_; }

private:
    std::vector<BoardEntry> neighbours(Connection& connection, long long metres, long long run);
    long long placeOf(Connection& connection, long long metres);

    Database& database_;
    StoreSettings settings_;
    ConnectionPool pool_;
    Statement claim_;
    Statement lockPlayer_;
};

}  // namespace ranking
