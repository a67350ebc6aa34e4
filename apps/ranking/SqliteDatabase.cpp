/*
 * Runs the ranking's named statements on one SQLite file, with a cache of prepared statements in
 * each connection. A writing transaction takes the mutex shared by the connections of one
 * SqliteDatabase in begin() and gives it back in commit(), rollback() or the destructor, while a
 * reading one leaves it alone. Rows are collected in full before run() returns, so no statement
 * stays open between calls. migrate() must have created the tables before statements that name
 * them can be prepared.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <map>

namespace ranking {

namespace {

constexpr int kBusyTimeoutMs = 10000;  // another process's write, at worst a verification's commit

// IF NOT EXISTS lets migrate() run again over a filled file, but it also means that a changed
// column list here does not alter an existing table. The UNIQUE ticket in runs allows one run for
// a ticket at the most.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id INTEGER PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL DEFAULT '',"
    " created_ms INTEGER NOT NULL, best_metres INTEGER, best_run INTEGER, best_ms INTEGER)",
    "CREATE INDEX IF NOT EXISTS players_board ON players(best_metres, best_run) WHERE best_metres IS NOT NULL",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " id TEXT PRIMARY KEY, player INTEGER NOT NULL, seed INTEGER NOT NULL, issued_ms INTEGER NOT NULL,"
    " expires_ms INTEGER NOT NULL, used_ms INTEGER)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY, player INTEGER NOT NULL, ticket TEXT NOT NULL UNIQUE, ticket_seed INTEGER NOT NULL,"
    " issued_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL, replay TEXT NOT NULL,"
    " claimed_metres INTEGER NOT NULL, priority INTEGER NOT NULL, status TEXT NOT NULL, reason TEXT,"
    " metres INTEGER, lease_owner TEXT, lease_until_ms INTEGER, verified_by TEXT, verified_ms INTEGER)",
    "CREATE INDEX IF NOT EXISTS runs_queue ON runs(priority, id) WHERE status = 'queued'",
    "CREATE INDEX IF NOT EXISTS runs_player ON runs(player)",
    "CREATE TABLE IF NOT EXISTS metre_counts (metres INTEGER PRIMARY KEY, players INTEGER NOT NULL)",
};

/// $N parameters as SQLite's numbered ?N.
std::string numbered(const std::string& sql)
{
    // SQLite would treat $1 as a name and number it by first appearance, while ?1 is bound by its
    // number. A statement with $2 ahead of $1 depends on that. Each '$' is replaced, even inside a
    // literal, so the SQL may use it for parameters only.
    std::string out = sql;
    for (char& c : out) {
        if (c == '$') c = '?';
    }
    return out;
}

// For one thread at a time: SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection,
// and the writer mutex must be unlocked by the thread that locked it.
class SqliteConnection : public Connection {
public:
    SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writer) : writer_(std::move(writer))
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle, which holds the message and must be closed;
            // the message is copied before that.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError("cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
    }

    ~SqliteConnection() override
    {
        // Statements go first, because sqlite3_close refuses to close a connection that still has
        // some.
        for (auto& [name, statement] : statements_) sqlite3_finalize(statement);
        if (locked_) writer_->unlock();
        sqlite3_close(db_);
    }

    void execute(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "error";
            sqlite3_free(message);
            throw DatabaseError(std::string(sql) + ": " + text);
        }
    }

    Rows run(const Statement& statement, const std::vector<Param>& params) override
    {
        sqlite3_stmt* prepared = prepare(statement);
        // A cached statement keeps its last values, and binding needs it reset first. Clearing
        // them makes a parameter that is not passed NULL instead of a leftover.
        sqlite3_reset(prepared);
        sqlite3_clear_bindings(prepared);
        for (std::size_t i = 0; i < params.size(); ++i) bind(prepared, static_cast<int>(i + 1), params[i]);
        Rows rows;
        for (;;) {
            const int status = sqlite3_step(prepared);
            if (status == SQLITE_DONE) break;
            if (status != SQLITE_ROW) {
                // Copied before the reset, as later SQLite calls may replace the connection's
                // message.
                const std::string message = sqlite3_errmsg(db_);
                sqlite3_reset(prepared);
                throw DatabaseError(statement.name + ": " + message);
            }
            Row row;
            const int columns = sqlite3_column_count(prepared);
            row.columns.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // The type is asked before sqlite3_column_text, which may convert the value, and
                // the byte count after it, so that it measures the converted text. An integer 250
                // thus arrives as "250", and NULL stays apart from an empty text.
                if (sqlite3_column_type(prepared, c) == SQLITE_NULL) {
                    row.columns.emplace_back(std::nullopt);
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, c));
                    row.columns.emplace_back(
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(prepared, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        // Ends the statement's read; left open, it could hold an old snapshot of the file.
        sqlite3_reset(prepared);
        return rows;
    }

    void begin(bool writes) override
    {
        if (writes) {
            // The mutex comes before BEGIN IMMEDIATE, so this process's writers queue here.
            // IMMEDIATE takes the file's write lock at the start, so a transaction that reads
            // first cannot fail later when it turns to writing.
            writer_->lock();
            locked_ = true;
        }
        try {
            execute(writes ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            unlock();
            throw;
        }
    }

    void commit() override
    {
        try {
            execute("COMMIT");
        } catch (...) {
            unlock();
            throw;
        }
        unlock();
    }

    void rollback() override
    {
        const int status = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // Unlocked before the status is looked at, so a failed ROLLBACK cannot leave the other
        // writers waiting.
        unlock();
        if (status != SQLITE_OK) throw DatabaseError(std::string("ROLLBACK: ") + sqlite3_errmsg(db_));
    }

private:
    void unlock()
    {
        // Does nothing for a reading transaction, which lets commit() and rollback() call it in
        // either case.
        if (!locked_) return;
        locked_ = false;
        writer_->unlock();
    }

    sqlite3_stmt* prepare(const Statement& statement)
    {
        // The name alone is the key: two statements sharing a name would both run the SQL prepared
        // first.
        auto found = statements_.find(statement.name);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* prepared = nullptr;
        const std::string sql = numbered(statement.sql);
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
            throw DatabaseError(statement.name + ": " + sqlite3_errmsg(db_));
        }
        statements_.emplace(statement.name, prepared);
        return prepared;
    }

    static void bind(sqlite3_stmt* prepared, int index, const Param& param)
    {
        if (const auto* number = std::get_if<long long>(&param)) {
            sqlite3_bind_int64(prepared, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&param)) {
            // SQLITE_TRANSIENT makes SQLite copy the text, as the binding outlasts the caller's
            // parameters.
            sqlite3_bind_text(prepared, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(prepared, index);
        }
    }

    sqlite3* db_ = nullptr;
    std::shared_ptr<std::mutex> writer_;
    bool locked_ = false;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

SqliteDatabase::SqliteDatabase(std::string path) : path_(std::move(path)), writer_(std::make_shared<std::mutex>()) {}

void SqliteDatabase::migrate()
{
    SqliteConnection connection(path_, writer_);
    for (const char* sql : kSchema) connection.execute(sql);
}

std::unique_ptr<Connection> SqliteDatabase::connect()
{
    return std::make_unique<SqliteConnection>(path_, writer_);
}

}  // namespace ranking
