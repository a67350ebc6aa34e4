/*
 * Carries a run from its ticket to the board, as SQL over pooled connections. issueTicket() stores
 * a ticket, submitRun() spends it and queues the run, claimRun() leases that run to a worker, and
 * completeRun() writes the outcome and may move the player's best. Places are not stored but
 * summed from metre_counts, so a player's best and the counts must change in one transaction.
 * Refusals and lost leases return before commit().
 */
#include "Store.h"

#include <algorithm>
#include <chrono>

#include "Secrets.h"

namespace ranking {

namespace {

const Statement kFindPlayer{"find_player", "SELECT id, best_metres FROM players WHERE key_hash = $1"};
const Statement kAddPlayer{"add_player", "INSERT INTO players (key_hash, created_ms) VALUES ($1, $2) RETURNING id"};
const Statement kAddTicket{"add_ticket",
                           "INSERT INTO tickets (id, player, seed, issued_ms, expires_ms) VALUES ($1, $2, $3, $4, $5)"};
const Statement kFindTicket{"find_ticket",
                            "SELECT player, seed, issued_ms, expires_ms, used_ms FROM tickets WHERE id = $1"};
// The used_ms test and the update are one statement, so of two submissions with the same ticket
// only one gets a row back.
const Statement kUseTicket{"use_ticket",
                           "UPDATE tickets SET used_ms = $2 WHERE id = $1 AND used_ms IS NULL RETURNING id"};
const Statement kNamePlayer{"name_player", "UPDATE players SET name = $2 WHERE id = $1"};
const Statement kAddRun{"add_run",
                        "INSERT INTO runs (player, ticket, ticket_seed, issued_ms, received_ms, replay, claimed_metres,"
                        " priority, status) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'queued') RETURNING id"};
const Statement kRunState{
    "run_state",
    "SELECT r.status, r.reason, r.metres, p.best_run FROM runs r JOIN players p ON p.id = r.player"
    " WHERE r.id = $1"};
const Statement kRunReplay{"run_replay", "SELECT replay FROM runs WHERE id = $1 AND status = 'verified'"};
const Statement kQueued{"queued", "SELECT COUNT(*) FROM runs WHERE status = 'queued'"};
// SUM over no rows is NULL, which COALESCE turns into 0 for the best distance on the board.
// Summing counts per distance avoids counting players one by one.
const Statement kPlace{"place", "SELECT COALESCE(SUM(players), 0) FROM metre_counts WHERE metres > $1"};
const Statement kEntries{"entries", "SELECT COALESCE(SUM(players), 0) FROM metre_counts"};
const Statement kTop{"top",
                     "SELECT name, best_metres, best_run FROM players WHERE best_metres IS NOT NULL"
                     " ORDER BY best_metres DESC, best_run ASC LIMIT $1"};
// Neighbours on the board's order (metres down, then the earlier run first), each side in two
// index-friendly halves: the same distance, and the other distances.
const Statement kAheadSame{"ahead_same",
                           "SELECT name, best_metres, best_run FROM players WHERE best_metres IS NOT NULL"
                           " AND best_metres = $1 AND best_run < $2 ORDER BY best_run DESC LIMIT $3"};
const Statement kAheadMore{"ahead_more",
                           "SELECT name, best_metres, best_run FROM players WHERE best_metres IS NOT NULL"
                           " AND best_metres > $1 ORDER BY best_metres ASC, best_run DESC LIMIT $2"};
const Statement kBehindSame{"behind_same",
                            "SELECT name, best_metres, best_run FROM players WHERE best_metres IS NOT NULL"
                            " AND best_metres = $1 AND best_run > $2 ORDER BY best_run ASC LIMIT $3"};
const Statement kBehindLess{"behind_less",
                            "SELECT name, best_metres, best_run FROM players WHERE best_metres IS NOT NULL"
                            " AND best_metres < $1 ORDER BY best_metres DESC, best_run ASC LIMIT $2"};
const Statement kOwnEntry{
    "own_entry", "SELECT name, best_metres, best_run FROM players WHERE key_hash = $1 AND best_metres IS NOT NULL"};
// Matches only while the run is queued and the lease is in this worker's name. A lease that has
// run out still counts until another worker claims the run. RETURNING gives the player whose best
// may change.
const Statement kFinishRun{"finish_run",
                           "UPDATE runs SET status = $3, reason = $4, metres = $5, verified_by = $2, verified_ms = $6,"
                           " lease_owner = NULL, lease_until_ms = NULL"
                           " WHERE id = $1 AND lease_owner = $2 AND status = 'queued' RETURNING player"};
const Statement kSetBest{"set_best", "UPDATE players SET best_metres = $2, best_run = $3, best_ms = $4 WHERE id = $1"};
// A count that falls to 0 keeps its row, which adds nothing to the sums.
const Statement kCountDown{"count_down", "UPDATE metre_counts SET players = players - 1 WHERE metres = $1"};
const Statement kCountUp{"count_up",
                         "INSERT INTO metre_counts (metres, players) VALUES ($1, $2)"
                         " ON CONFLICT (metres) DO UPDATE SET players = metre_counts.players + $2"};

// Relies on the column order name, best_metres, best_run that the board's queries share. The place
// stays 0 until the caller works it out.
BoardEntry entryOf(const Row& row)
{
    return BoardEntry{0, row.text(0), row.integer(1), row.integer(2)};
}

}  // namespace

int64_t nowMs()
{
    using namespace std::chrono;
    // The wall clock, not a steady one, since these times are stored and compared by other
    // processes and after restarts.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// These two statements are built here because their row-locking clauses come from the database in
// use. The claim compares with <, so a lease that ends exactly at `now` is still held.
Store::Store(Database& database, StoreSettings settings)
    : database_(database),
      settings_(settings),
      pool_(database),
      claim_{"claim",
             std::string("UPDATE runs SET lease_owner = $1, lease_until_ms = $2 WHERE id = (SELECT id FROM runs"
                         " WHERE status = 'queued' AND (lease_until_ms IS NULL OR lease_until_ms < $3)"
                         " ORDER BY priority, id LIMIT 1") +
                 database.skipLocked() + ") RETURNING id, ticket_seed, issued_ms, received_ms, replay"},
      lockPlayer_{"lock_player", std::string("SELECT best_metres FROM players WHERE id = $1") + database.forUpdate()}
{
}

// Without a key in the request a new player is made, in the same transaction as the ticket. The
// key itself leaves only through `out.newKey`: the table gets its hash, so it cannot be read back
// later.
std::optional<Refusal> Store::issueTicket(const TicketRequest& request, int64_t now, IssuedTicket& out)
{
    auto connection = pool_.acquire();
    Transaction transaction(*connection, true);
    long long player = 0;
    out = IssuedTicket{};
    if (request.key) {
        const Rows found = connection->run(kFindPlayer, {sha256Hex(*request.key)});
        if (found.empty()) return Refusal{403, "unknown key"};
        player = found[0].integer(0);
    } else {
        const std::string key = randomHex(kKeyBytes);
        player = connection->run(kAddPlayer, {sha256Hex(key), now}).at(0).integer(0);
        out.newKey = key;
    }
    out.ticket = randomHex(kTicketBytes);
    out.seed = randomSeed();
    out.expiresMs = now + settings_.ticketLifetimeMs;
    connection->run(kAddTicket, {out.ticket, player, static_cast<long long>(out.seed), now, out.expiresMs});
    transaction.commit();
    return std::nullopt;
}

// Checks the key, then the ticket's existence, owner, use and expiry, and only then writes.
// `runId` is set only when the run was queued.
std::optional<Refusal> Store::submitRun(const RunSubmission& submission, int64_t now, long long& runId)
{
    auto connection = pool_.acquire();
    Transaction transaction(*connection, true);
    const Rows player = connection->run(kFindPlayer, {sha256Hex(submission.key)});
    if (player.empty()) return Refusal{403, "unknown key"};
    const long long playerId = player[0].integer(0);
    const Rows ticket = connection->run(kFindTicket, {submission.ticket});
    if (ticket.empty()) return Refusal{404, "unknown ticket"};
    if (ticket[0].integer(0) != playerId) return Refusal{403, "ticket belongs to another player"};
    if (!ticket[0].isNull(4)) return Refusal{409, "ticket already used"};
    // A ticket that expires at 1000 is still taken at 1000 and refused at 1001.
    if (ticket[0].integer(3) < now) return Refusal{410, "ticket expired"};
    // Decides the race that the check of used_ms above cannot: another transaction may have spent
    // the ticket since it was read.
    if (connection->run(kUseTicket, {submission.ticket, now}).empty()) return Refusal{409, "ticket already used"};
    // The name changes with each accepted submission, before the run is verified and whatever the
    // verdict will be.
    connection->run(kNamePlayer, {playerId, submission.name});
    // A run no better than the player's ranked best cannot change the board: it waits for idle workers.
    const bool improves = player[0].isNull(1) || submission.replay.metres > player[0].integer(1);
    // Kept as the game writes it (the parser reads that back as the same run), whatever the line ends sent.
    const Rows run = connection->run(
        kAddRun, {playerId, submission.ticket, ticket[0].integer(1), ticket[0].integer(2), now,
                  submission.replay.format(), submission.replay.metres, static_cast<long long>(improves ? 0 : 1)});
    runId = run.at(0).integer(0);
    transaction.commit();
    return std::nullopt;
}

long long Store::placeOf(Connection& connection, long long metres)
{
    // Players on the same distance share a place: with bests of 500, 400, 400 and 300, the place
    // of 400 is 1 + 1 = 2 and that of 300 is 1 + 3 = 4.
    return 1 + connection.run(kPlace, {metres}).at(0).integer(0);
}

long long Store::placeOf(long long metres)
{
    auto connection = pool_.acquire();
    return placeOf(*connection, metres);
}

std::optional<RunState> Store::runState(long long id)
{
    auto connection = pool_.acquire();
    const Rows rows = connection->run(kRunState, {id});
    if (rows.empty()) return std::nullopt;
    RunState state;
    state.id = id;
    state.status = rows[0].text(0);
    state.reason = rows[0].text(1);
    // For other states metres and place stay 0 and ranked stays false. The place counts players
    // whose best is further, which includes the run's own player once they have done better.
    if (state.status == "verified") {
        state.metres = rows[0].integer(2);
        state.place = placeOf(*connection, state.metres);
        state.ranked = !rows[0].isNull(3) && rows[0].integer(3) == id;
    }
    return state;
}

// Lists up to kNeighbours entries on each side of the given run, in board order. Each side takes
// equal distances first, then fills up from other distances: with n = 3 and one equal neighbour,
// the second query asks for 2.
std::vector<BoardEntry> Store::neighbours(Connection& connection, long long metres, long long run)
{
    const long long n = kNeighbours;
    std::vector<BoardEntry> ahead;
    for (const Row& row : connection.run(kAheadSame, {metres, run, n})) ahead.push_back(entryOf(row));
    if (static_cast<long long>(ahead.size()) < n) {
        for (const Row& row : connection.run(kAheadMore, {metres, n - static_cast<long long>(ahead.size())})) {
            ahead.push_back(entryOf(row));
        }
    }
    std::vector<BoardEntry> behind;
    for (const Row& row : connection.run(kBehindSame, {metres, run, n})) behind.push_back(entryOf(row));
    if (static_cast<long long>(behind.size()) < n) {
        for (const Row& row : connection.run(kBehindLess, {metres, n - static_cast<long long>(behind.size())})) {
            behind.push_back(entryOf(row));
        }
    }
    // The ahead list was gathered nearest first; the board reads from the best down.
    std::reverse(ahead.begin(), ahead.end());
    std::vector<BoardEntry> out = std::move(ahead);
    out.push_back(BoardEntry{0, "", metres, run});  // the player's own, named by the caller
    out.insert(out.end(), behind.begin(), behind.end());
    // Asked for each entry, as the list starts in the middle of the board and its index says
    // nothing about the place.
    for (BoardEntry& entry : out) entry.place = placeOf(connection, entry.metres);
    return out;
}

Board Store::board(const BoardQuery& query)
{
    auto connection = pool_.acquire();
    Transaction transaction(*connection, false);  // one snapshot for the whole answer
    Board board;
    const Rows top = connection->run(kTop, {static_cast<long long>(query.limit)});
    for (std::size_t i = 0; i < top.size(); ++i) {
        BoardEntry entry = entryOf(top[i]);
        // Compares with the entry pushed last, so it must come before this one is pushed.
        // Distances 500, 400, 400, 300 get the places 1, 2, 2, 4, which agrees with placeOf().
        const bool tied = i > 0 && entry.metres == board.top.back().metres;
        entry.place = tied ? board.top.back().place : static_cast<long long>(i) + 1;
        board.top.push_back(std::move(entry));
    }
    if (query.aroundKey) {
        // A key that is unknown and a player without a ranked run both give no row, and `around`
        // stays empty.
        const Rows own = connection->run(kOwnEntry, {sha256Hex(*query.aroundKey)});
        if (!own.empty()) {
            const BoardEntry mine = entryOf(own[0]);
            board.around = neighbours(*connection, mine.metres, mine.run);
            for (BoardEntry& entry : board.around) {
                // A run id belongs to one player, so it finds the own entry even among equal
                // distances.
                if (entry.run == mine.run) entry.name = mine.name;
            }
        }
    }
    board.entries = connection->run(kEntries, {}).at(0).integer(0);
    transaction.commit();
    return board;
}

std::optional<std::string> Store::replayOf(long long id)
{
    auto connection = pool_.acquire();
    // A run that is queued or rejected gives the same empty answer as an id that does not exist.
    const Rows rows = connection->run(kRunReplay, {id});
    if (rows.empty()) return std::nullopt;
    return rows[0].text(0);
}

long long Store::queuedRuns()
{
    auto connection = pool_.acquire();
    return connection->run(kQueued, {}).at(0).integer(0);
}

std::optional<ClaimedRun> Store::claimRun(const std::string& worker, int64_t now, int64_t leaseMs)
{
    auto connection = pool_.acquire();
    Transaction transaction(*connection, true);
    const Rows rows = connection->run(claim_, {worker, now + leaseMs, now});
    // Committed before the run is handed out: other workers then see the lease, and no transaction
    // stays open during the ride. With now = 1000 and a lease of 60000, the run can be claimed
    // again from 61001 on.
    transaction.commit();
    if (rows.empty()) return std::nullopt;
    const Row& row = rows[0];
    return ClaimedRun{row.integer(0), static_cast<uint32_t>(row.integer(1)), row.integer(2), row.integer(3),
                      row.text(4)};
}

// Writes the verdict and, for a verified run that beats the player's best, moves the player on the
// board, all in one transaction.
bool Store::completeRun(const std::string& worker, long long id, const Verification& outcome, int64_t now)
{
    auto connection = pool_.acquire();
    Transaction transaction(*connection, true);
    // The positions follow $1 to $6 of finish_run: index 3 is the reason and index 4 the metres.
    // One of them is filled below and the other stays NULL.
    std::vector<Param> params{id,      worker,  std::string(outcome.verified ? "verified" : "rejected"),
                              nullptr, nullptr, now};
    if (outcome.verified) {
        params[4] = outcome.metres;
    } else {
        params[3] = outcome.reason;
    }
    const Rows finished = connection->run(kFinishRun, params);
    if (finished.empty()) return false;
    if (outcome.verified) {
        const long long player = finished[0].integer(0);
        // Read again under the database's row lock, because the best may have changed since
        // submitRun() chose the priority, and two workers may be finishing runs of the same
        // player.
        const Rows best = connection->run(lockPlayer_, {player});
        // Strictly greater, so on an equal distance the run ranked first keeps its entry.
        const bool improves = !best.empty() && (best[0].isNull(0) || outcome.metres > best[0].integer(0));
        if (improves) {
            // A best that goes from 400 to 450 takes one from 400 and adds one to 450, leaving the
            // total as it was. A player's first ranked run only adds, so the number of entries
            // grows by one.
            if (!best[0].isNull(0)) connection->run(kCountDown, {best[0].integer(0)});
            connection->run(kCountUp, {outcome.metres, 1ll});
            connection->run(kSetBest, {player, outcome.metres, id, now});
        }
    }
    transaction.commit();
    return true;
}

}  // namespace ranking
