/*
 * Talks to PostgreSQL through libpq: creates the tables and opens connections that run prepared
 * statements with text parameters. A statement goes from run through a check of the connection and
 * a one-time prepare to runOnce, which copies the result into plain rows. The flag set by begin
 * and cleared by commit or rollback decides whether a lost connection may be opened again. What
 * the server or libpq refuses comes out as a DatabaseError.
 */
#include "PostgresDatabase.h"

#include <libpq-fe.h>

#include <set>

namespace ranking {

namespace {

// Any number taken by both processes: migrations of several starting servers take turns.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(87870029)";
// The lock belongs to the session, so it has to be given back on the connection that took it, with
// the same number.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(87870029)";

// Run in order at each migrate, so a statement here must do nothing when its table or index is
// already there. IF NOT EXISTS looks only at the name: a column added to a CREATE TABLE below does
// not reach a database that has the table already, which needs an ALTER TABLE of its own.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id BIGSERIAL PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL DEFAULT '',"
    " created_ms BIGINT NOT NULL, best_metres BIGINT, best_run BIGINT, best_ms BIGINT)",
    "CREATE INDEX IF NOT EXISTS players_board ON players(best_metres, best_run) WHERE best_metres IS NOT NULL",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " id TEXT PRIMARY KEY, player BIGINT NOT NULL, seed BIGINT NOT NULL, issued_ms BIGINT NOT NULL,"
    " expires_ms BIGINT NOT NULL, used_ms BIGINT)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id BIGSERIAL PRIMARY KEY, player BIGINT NOT NULL, ticket TEXT NOT NULL UNIQUE, ticket_seed BIGINT NOT NULL,"
    " issued_ms BIGINT NOT NULL, received_ms BIGINT NOT NULL, replay TEXT NOT NULL,"
    " claimed_metres BIGINT NOT NULL, priority INTEGER NOT NULL, status TEXT NOT NULL, reason TEXT,"
    " metres BIGINT, lease_owner TEXT, lease_until_ms BIGINT, verified_by TEXT, verified_ms BIGINT)",
    "CREATE INDEX IF NOT EXISTS runs_queue ON runs(priority, id) WHERE status = 'queued'",
    "CREATE INDEX IF NOT EXISTS runs_player ON runs(player)",
    "CREATE TABLE IF NOT EXISTS metre_counts (metres BIGINT PRIMARY KEY, players BIGINT NOT NULL)",
};

// Owns one PGconn from constructor to destructor. It takes no lock, and libpq wants one thread at
// a time on a connection, so callers must not share one at the same moment.
class PostgresConnection : public Connection {
public:
    explicit PostgresConnection(const std::string& url) : connection_(PQconnectdb(url.c_str()))
    {
        if (PQstatus(connection_) != CONNECTION_OK) {
            // The text lives inside the connection, so it is copied before PQfinish. The
            // destructor does not run when a constructor throws, which is why the connection is
            // closed here.
            const std::string message = PQerrorMessage(connection_);
            PQfinish(connection_);
            connection_ = nullptr;
            throw DatabaseError("cannot connect to PostgreSQL: " + message);
        }
        PQsetNoticeProcessor(
            connection_, [](void*, const char*) {}, nullptr);  // "already exists, skipping"
    }
    ~PostgresConnection() override { PQfinish(connection_); }

    /// A command of ours with no parameters.
    void execute(const char* sql)
    {
        PGresult* result = PQexec(connection_, sql);
        const ExecStatusType status = PQresultStatus(result);
        // Copied because PQclear frees the text. A null result from libpq reads as a fatal error,
        // so it ends in the throw below too.
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw DatabaseError(std::string(sql) + ": " + message);
    }

    Rows run(const Statement& statement, const std::vector<Param>& params) override
    {
        reconnectIfLost();
        try {
            return runOnce(statement, params);
        } catch (const DatabaseError&) {
            // A pooled connection learns that its server went away only when it is used. Outside a
            // transaction only reads run (every write is in one), so trying again is safe.
            if (inTransaction_ || PQstatus(connection_) == CONNECTION_OK) throw;
            // The new session knows no prepared statements; the second runOnce prepares this one
            // again. If that fails too, the error goes to the caller.
            reconnectIfLost();
            return runOnce(statement, params);
        }
    }

    void begin(bool) override
    {
        reconnectIfLost();
        try {
            execute("BEGIN");
        } catch (const DatabaseError&) {
            // On a live connection the refusal is a real error. On a dead one nothing of the
            // transaction has run yet, so BEGIN can be repeated on a new session.
            if (PQstatus(connection_) == CONNECTION_OK) throw;
            reconnectIfLost();
            execute("BEGIN");
        }
        // Set only once BEGIN has succeeded; from here a lost connection throws instead of being
        // reopened.
        inTransaction_ = true;
    }
    void commit() override
    {
        // Cleared first: if COMMIT throws on a lost connection, a flag still set would make
        // reconnectIfLost refuse the next use.
        inTransaction_ = false;
        execute("COMMIT");
    }
    void rollback() override
    {
        const bool lost = PQstatus(connection_) != CONNECTION_OK;
        inTransaction_ = false;
        if (!lost) execute("ROLLBACK");  // a lost connection took its transaction with it
    }

private:
    Rows runOnce(const Statement& statement, const std::vector<Param>& params)
    {
        prepare(statement, static_cast<int>(params.size()));
        // Sized in full now, because values keeps pointers into these strings and growing the
        // vector later would move them.
        std::vector<std::string> texts(params.size());
        // A null pointer is sent as SQL NULL, and that is what a parameter holding neither a
        // number nor a text remains.
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<long long>(&params[i])) {
                texts[i] = std::to_string(*number);
                values[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                values[i] = text->c_str();
            }
        }
        // The null lengths and formats mean zero-terminated text parameters, and the final 0 asks
        // for text results, so a BIGINT of 1250 comes back as "1250".
        PGresult* result = PQexecPrepared(connection_, statement.name.c_str(), static_cast<int>(params.size()),
                                          values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw DatabaseError(statement.name + ": " + message);
        }
        Rows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            row.columns.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL as well, so only this test keeps the
                // two apart.
                if (PQgetisnull(result, r, c)) {
                    row.columns.emplace_back(std::nullopt);
                } else {
                    row.columns.emplace_back(
                        std::string(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    /// A connection lost between transactions (the server restarted) is opened again; one lost
    /// inside a transaction is not, or the rest of it would run outside it.
    void reconnectIfLost()
    {
        if (PQstatus(connection_) == CONNECTION_OK) return;
        if (inTransaction_) throw DatabaseError("connection to PostgreSQL lost in a transaction");
        PQreset(connection_);
        // Prepared statements end with their session; names kept here would make prepare skip work
        // the new session needs.
        prepared_.clear();
        if (PQstatus(connection_) != CONNECTION_OK)
            throw DatabaseError(std::string("cannot reconnect to PostgreSQL: ") + PQerrorMessage(connection_));
    }

    void prepare(const Statement& statement, int parameters)
    {
        // The name alone is the key, so one name must stand for one SQL text.
        if (prepared_.count(statement.name)) return;
        PGresult* result = PQprepare(connection_, statement.name.c_str(), statement.sql.c_str(), parameters, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        if (!ok) throw DatabaseError(statement.name + ": " + message);
        prepared_.insert(statement.name);
    }

    PGconn* connection_;
    std::set<std::string> prepared_;
    bool inTransaction_ = false;
};

}  // namespace

PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) {}

void PostgresDatabase::migrate()
{
    PostgresConnection connection(url_);
    connection.execute(kMigrationLock);
    try {
        for (const char* sql : kSchema) connection.execute(sql);
    } catch (...) {
        // Gives other waiting servers their turn before the schema's error goes on to the caller.
        connection.execute(kMigrationUnlock);
        throw;
    }
    connection.execute(kMigrationUnlock);
}

std::unique_ptr<Connection> PostgresDatabase::connect()
{
    return std::make_unique<PostgresConnection>(url_);
}

}  // namespace ranking
