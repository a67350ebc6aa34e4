/*
 * Keeps typed settings by key, and rows of bytes in further tables, through one SQLite connection
 * to a file or to memory. Both ways of opening end in check, which tests the content, sets the
 * journal mode, ensures the schema and prepares the statements that lookup, store and erase share.
 * Writes pass through canWrite, which begins a transaction on demand. A failed write sets failed_,
 * and commit then rolls back instead. A savepoint lets a caller take back one change and keep the
 * transaction.
 */
#include "engine/storage/SettingsDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kLogTag = "storage";
constexpr int kCopyBusyTimeoutMs = 100;  // the file was busy already: do not wait again for long
constexpr const char* kMemory = ":memory:";
constexpr const char* kSettingsTable = "settings";

// The value column has no declared type, so SQLite keeps integers and text as they were bound; the
// type column holds the Slot that tells lookup which one to read.
constexpr const char* kCreateTable =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* kSelect = "SELECT type, value FROM settings WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDelete = "DELETE FROM settings WHERE key = ?1";

/// False when the file exists with content that is not an SQLite database. Such a file is never
/// handed to SQLite: closing a connection on it would delete its -wal, and nothing may be deleted.
bool looksLikeSqlite(const std::string& path)
{
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its NUL
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return true;  // absent: SQLite creates it
    char header[sizeof kMagic] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // An empty file passes, since SQLite treats it as a new database. With 1 to 15 bytes the
    // header is incomplete and the file is refused.
    return got == 0 || (got == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0);
}

/// True when everything committed is in the main file and nobody is changing it: no write-ahead
/// log with content, no rollback journal. Only then may the file be read without SQLite's locks.
bool isSettledOnDisk(const std::string& path)
{
    std::error_code error;
    const auto walSize = std::filesystem::file_size(path + "-wal", error);
    // For a missing log file_size reports an error, which counts as empty here.
    const bool walEmpty = error || walSize == 0;
    return walEmpty && !std::filesystem::exists(path + "-journal", error);
}

/// A read-only URI that tells SQLite the file cannot change, so it takes no lock and needs no -shm
/// (a full disk or a read-only folder cannot give it one).
std::string immutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        // In a URI % starts an escape, ? the query and # the fragment, so a path holding them
        // would be cut or misread. "a#b.db" becomes "file:a%23b.db?immutable=1".
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

/// Only SQLite's own verdict that the bytes are wrong makes a file damaged; anything else may pass.
SettingsDatabase::OpenResult classify(int code)
{
    // The low byte of an extended code is its primary code: 266 (SQLITE_IOERR_READ) & 0xff is 10,
    // SQLITE_IOERR, which gives Unavailable.
    const int primary = code & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return SettingsDatabase::OpenResult::Damaged;
    return SettingsDatabase::OpenResult::Unavailable;
}

/// A table name checked by isTableName, quoted.
std::string quoted(const std::string& table)
{
    // Nothing is escaped here: isTableName admits letters, digits and underscores, so a name that
    // passed it cannot contain a quote.
    return "\"" + table + "\"";
}

/// A statement prepared for one call and finalized when it goes out of scope.
class OneShot {
public:
    // A failed prepare is logged and leaves get() null, so callers test it before binding.
    OneShot(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            log(LogPriority::Error, kLogTag, "settings: %s: %s", sql.c_str(), sqlite3_errmsg(db));
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    ~OneShot() { sqlite3_finalize(statement_); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

// On success error stays as it was. The message belongs to SQLite's allocator and is copied before
// sqlite3_free, which accepts null.
int SettingsDatabase::exec(const char* sql, std::string& error)
{
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) error = std::string(sql) + ": " + (message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return code;
}

// Gives the first column of the first row as text. No row at all is a success that leaves result
// unchanged, which is how ensureSchema learns that the table is missing.
int SettingsDatabase::queryText(const char* sql, std::string& result, std::string& error)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
            code = SQLITE_OK;
        } else if (code == SQLITE_DONE) {
            code = SQLITE_OK;
        }
    }
    // The message is fetched before the finalize, because a later call on the connection may
    // replace it.
    if (code != SQLITE_OK) error = std::string(sql) + ": " + sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return code;
}

// A result other than Opened can leave db_ set; the close() at the start of the next open, or an
// explicit one, frees it.
SettingsDatabase::OpenResult SettingsDatabase::open(const std::string& file, std::string& error, int busyMilliseconds)
{
    close();
    path_ = file;
    if (!looksLikeSqlite(file)) {
        error = "not an SQLite database";
        return OpenResult::Damaged;
    }
    const int code = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // SQLite hands back a connection even when opening fails, so that its message can be read;
        // null means it had no memory for one.
        error = std::string("cannot open: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return classify(code);
    }
    sqlite3_busy_timeout(db_, busyMilliseconds);
    // SQLite opens a file it may not write read-only without a word; every write would fail later.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        error = "the file is read-only";
        return OpenResult::Unavailable;
    }
    return check(error);
}

SettingsDatabase::OpenResult SettingsDatabase::check(std::string& error)
{
    std::string verdict;
    // A sound file answers with the single row "ok"; otherwise the first row describes a problem
    // and goes into the error. It comes before the steps that may write to the file.
    if (const int code = queryText("PRAGMA quick_check", verdict, error); code != SQLITE_OK) return classify(code);
    if (verdict != "ok") {
        error = "quick_check: " + verdict;
        return OpenResult::Damaged;
    }
    // A file that kept a write-ahead log before is checkpointed into the main file here.
    const char* wanted = singleFile_ ? "memory" : "wal";
    const std::string pragma = std::string("PRAGMA journal_mode = ") + wanted;
    std::string journal;
    if (const int code = queryText(pragma.c_str(), journal, error); code != SQLITE_OK) return classify(code);
    if (sqlite3_stricmp(journal.c_str(), wanted) != 0 && path_ != kMemory)
        log(LogPriority::Warn, kLogTag, "settings %s: journal mode is %s, not %s", path_.c_str(), journal.c_str(),
            wanted);
    // In WAL mode NORMAL skips the fsync at commit: a commit survives a killed process
    // (it is in the OS's cache) and only a power cut may lose the last ones.
    if (const int code = exec("PRAGMA synchronous = NORMAL", error); code != SQLITE_OK) return classify(code);
    // The schema comes first because preparing a statement fails while the table it names does not
    // exist.
    if (const OpenResult schema = ensureSchema(error); schema != OpenResult::Opened) return schema;
    return prepareStatements(error) ? OpenResult::Opened : OpenResult::Unavailable;
}

// Returns true only when the content of copyFrom is in use. False also covers a working store that
// starts empty.
bool SettingsDatabase::openInMemory(const std::string& copyFrom)
{
    close();
    path_ = kMemory;
    if (sqlite3_open_v2(kMemory, &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    // The first attempt reads through SQLite's normal locking and sees a write-ahead log. If it
    // fails, the file is read as immutable, which ignores any log, so isSettledOnDisk must agree
    // first.
    const bool copied =
        !copyFrom.empty() && looksLikeSqlite(copyFrom) &&
        (copyInto(copyFrom, SQLITE_OPEN_READONLY) ||
         (isSettledOnDisk(copyFrom) && copyInto(immutableUri(copyFrom), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI)));
    std::string error;
    if (check(error) == OpenResult::Opened) return copied;
    // The nested call passes no source, so copied is false there and the recursion ends after one
    // level.
    if (copied) {
        // The copy is of no use (another layout): start the memory store from defaults.
        return openInMemory("");
    }
    log(LogPriority::Error, kLogTag, "settings in memory: %s", error.c_str());
    close();
    return false;
}

// Works on a memory database of its own and drops the outcome, so the connection and transaction
// of this object stay untouched.
void SettingsDatabase::rehearseCheck()
{
    SettingsDatabase scratch;
    if (sqlite3_open_v2(kMemory, &scratch.db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    std::string verdict;
    std::string error;
    scratch.queryText("PRAGMA quick_check", verdict, error);
}

bool SettingsDatabase::copyInto(const std::string& source, int flags)
{
    sqlite3* from = nullptr;
    bool copied = false;
    if (sqlite3_open_v2(source.c_str(), &from, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(from, kCopyBusyTimeoutMs);
        if (sqlite3_backup* backup = sqlite3_backup_init(db_, "main", from, "main")) {
            // A page count of -1 copies everything in one step, and SQLITE_DONE means the copy is
            // complete. The finish call stands left of && so that it runs, and frees the backup,
            // even after a failed step.
            copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
        }
    }
    // Needed after a failed open too, since that can still yield a connection; null is a no-op.
    sqlite3_close(from);
    return copied;
}

void SettingsDatabase::close()
{
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still prepared, and
    // the connection would leak. A transaction still open is rolled back by the close, so
    // uncommitted writes are lost.
    for (sqlite3_stmt** statement : {&select_, &upsert_, &remove_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    inTransaction_ = false;
    failed_ = false;
}

// Compares the columns in order with kCreateTable. Each table_info row describes one column: field
// 1 is its name, 2 its declared type, 5 its place in the primary key, 0 if none.
bool SettingsDatabase::schemaMatches()
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA table_info(settings)", -1, &statement, nullptr) != SQLITE_OK) return false;
    struct Column {
        const char* name;
        const char* type;
        int primaryKey;
    };
    constexpr Column kExpected[] = {{"key", "TEXT", 1}, {"type", "INTEGER", 0}, {"value", "", 0}};
    std::size_t index = 0;
    bool matches = true;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        const int primaryKey = sqlite3_column_int(statement, 5);
        // The index test comes first so that a fourth column does not read past kExpected. Names
        // must match exactly, types regardless of case.
        if (index >= std::size(kExpected) || !name || !type || std::strcmp(name, kExpected[index].name) != 0 ||
            sqlite3_stricmp(type, kExpected[index].type) != 0 || primaryKey != kExpected[index].primaryKey)
            matches = false;
        ++index;
    }
    sqlite3_finalize(statement);
    // The count catches missing columns: a table with just key and type matches row by row but
    // stops at 2 instead of 3.
    return matches && index == std::size(kExpected);
}

SettingsDatabase::OpenResult SettingsDatabase::ensureSchema(std::string& error)
{
    std::string existing;
    if (const int code =
            queryText("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'settings'", existing, error);
        code != SQLITE_OK)
        return classify(code);
    if (existing.empty()) {
        const int code = exec(kCreateTable, error);
        return code == SQLITE_OK ? OpenResult::Opened : classify(code);
    }
    // Another program's table under our name: not a settings file this game can use or repair.
    if (schemaMatches()) return OpenResult::Opened;
    error = "the settings table has an unexpected layout";
    return OpenResult::Damaged;
}

bool SettingsDatabase::prepareStatements(std::string& error)
{
    // The persistent flag tells SQLite that these statements will live long. If one fails, those
    // already prepared stay until close() finalizes them.
    for (auto [sql, statement] : {std::pair{kSelect, &select_}, {kUpsert, &upsert_}, {kDelete, &remove_}}) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) {
            error = std::string(sql) + ": " + sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

void SettingsDatabase::setBusyTimeout(int milliseconds)
{
    if (db_) sqlite3_busy_timeout(db_, milliseconds);
}

// Only records the error: failed_ is left to the write paths, and a later success does not clear
// what is stored here.
void SettingsDatabase::fail(int code, const std::string& error)
{
    lastCode_ = code;
    lastError_ = error;
}

// True for codes that speak of the surroundings (locks, space, memory, access) and not of the
// content, so a later try may succeed. Extended codes count by their low byte: 517
// (SQLITE_BUSY_SNAPSHOT) gives 5, SQLITE_BUSY.
bool SettingsDatabase::isPassing(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_INTERRUPT: return true;
    default: return false;
    }
}

bool SettingsDatabase::isBusy(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

bool SettingsDatabase::isOutOfRoom(int code)
{
    return (code & 0xff) == SQLITE_FULL || (code & 0xff) == SQLITE_IOERR;
}

bool SettingsDatabase::begin()
{
    // Repeated calls join the open transaction, so a run of writes is committed or dropped
    // together.
    if (inTransaction_) return true;
    if (!db_) {
        fail(SQLITE_CANTOPEN, "no database open");
        return false;
    }
    std::string error;
    // IMMEDIATE takes the write lock now, so a file busy elsewhere shows up here and not halfway
    // through the writes.
    const int code = exec("BEGIN IMMEDIATE", error);
    if (code != SQLITE_OK) {
        fail(code, error);
        return false;
    }
    inTransaction_ = true;
    failed_ = false;
    return true;
}

bool SettingsDatabase::commit()
{
    if (!inTransaction_) return true;
    // One failed write costs the whole transaction, including the writes that succeeded before it,
    // unless rollbackToSavepoint has cleared the flag.
    if (failed_) {
        rollback();
        return false;
    }
    std::string error;
    const int code = exec("COMMIT", error);
    if (code == SQLITE_OK) {
        inTransaction_ = false;
        return true;
    }
    fail(code, error);
    // After a failed COMMIT, for example on a busy file, SQLite can keep the transaction open;
    // this ends it so that the connection and inTransaction_ agree.
    rollback();
    return false;
}

void SettingsDatabase::rollback()
{
    // SQLite may have rolled back by itself (a full disk, an I/O error): ask rather than guess.
    if (db_ && !sqlite3_get_autocommit(db_)) {
        std::string error;
        exec("ROLLBACK", error);
    }
    inTransaction_ = false;
    failed_ = false;
}

bool SettingsDatabase::savepoint()
{
    std::string error;
    // Outside a transaction SAVEPOINT would open one of its own, and its RELEASE would commit it.
    // The autocommit test catches a transaction that SQLite has already ended by itself.
    if (!inTransaction_ || sqlite3_get_autocommit(db_)) return false;
    const int code = exec("SAVEPOINT change", error);
    if (code != SQLITE_OK) fail(code, error);
    return code == SQLITE_OK;
}

bool SettingsDatabase::rollbackToSavepoint()
{
    std::string error;
    if (!inTransaction_ || sqlite3_get_autocommit(db_)) return false;
    const int code = exec("ROLLBACK TO change", error);
    if (code != SQLITE_OK) {
        fail(code, error);
        return false;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack; RELEASE takes it
    // off.
    exec("RELEASE change", error);
    failed_ = false;
    return true;
}

// The changes made since the savepoint become part of the surrounding transaction and still need
// its commit.
void SettingsDatabase::releaseSavepoint()
{
    std::string error;
    if (inTransaction_ && !sqlite3_get_autocommit(db_)) exec("RELEASE change", error);
}

// TRUNCATE moves the log into the main file and cuts it to zero length. queryText returns the busy
// column, so "0" means nobody stood in the way; a database without WAL answers 0 as well.
bool SettingsDatabase::checkpoint()
{
    if (!db_ || inTransaction_) return false;
    std::string result;
    std::string error;
    // One row: busy (1 when another process kept it from finishing), log frames, frames moved.
    return queryText("PRAGMA wal_checkpoint(TRUNCATE)", result, error) == SQLITE_OK && result == "0";
}

bool SettingsDatabase::canWrite()
{
    // A flag set because begin failed does not last: the next begin that succeeds clears it.
    if (!db_ || !begin()) {
        failed_ = true;
        return false;
    }
    // After an automatic rollback a write would run, and commit, on its own.
    if (sqlite3_get_autocommit(db_)) {
        // The error of an earlier failed write is the real cause and is not overwritten by this
        // general one.
        if (!failed_) fail(SQLITE_ABORT, "the transaction was rolled back");
        failed_ = true;
    }
    return !failed_;
}

void SettingsDatabase::runWrite(sqlite3_stmt* statement, const char* what, const std::string& subject)
{
    if (const int code = sqlite3_step(statement); code != SQLITE_DONE) {
        // The error is read before the reset below, while it still belongs to this step.
        fail(sqlite3_extended_errcode(db_), std::string("cannot ") + what + " " + subject + ": " + sqlite3_errmsg(db_));
        failed_ = true;
    }
    // Makes a shared statement ready for its next use. Bound values survive a reset, so store and
    // erase bind their parameters anew each time.
    sqlite3_reset(statement);
}

// A missing key, a failed read and a closed database all give nullopt. Writes not yet committed
// are visible, as they went through the same connection.
std::optional<SettingsDatabase::Stored> SettingsDatabase::lookup(const std::string& key)
{
    if (!select_) return std::nullopt;
    sqlite3_reset(select_);
    // The length is passed explicitly, so the key needs no terminating NUL, and SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select_) != SQLITE_ROW) {
        sqlite3_reset(select_);
        return std::nullopt;
    }
    Stored stored;
    stored.slot = static_cast<Slot>(sqlite3_column_int(select_, 0));
    // Read for strings too, where SQLite converts the leading digits ("12ab" gives 12); slot says
    // which field counts.
    stored.integer = sqlite3_column_int64(select_, 1);
    if (stored.slot == Slot::String) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 1));
        // Asked for after the text, so the length is that of the UTF-8 form; using it keeps NUL
        // bytes inside the string.
        stored.text.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select_, 1)));
    }
    // Comes after the copy, because the text pointer dies with the reset. A statement left on its
    // row would keep a read transaction open.
    sqlite3_reset(select_);
    return stored;
}

void SettingsDatabase::store(const std::string& key, const Stored& value)
{
    if (!upsert_ || !canWrite()) return;
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(upsert_, 2, static_cast<int>(value.slot));
    if (value.slot == Slot::String) {
        sqlite3_bind_text(upsert_, 3, value.text.data(), static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_int64(upsert_, 3, value.integer);
    }
    runWrite(upsert_, "store", key);
}

void SettingsDatabase::erase(const std::string& key)
{
    if (!remove_ || !canWrite()) return;
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // A key that is not there still ends in SQLITE_DONE, so it is no failure.
    runWrite(remove_, "delete", key);
}

// SQLite cannot bind a table name as a parameter, so names are pasted into the SQL and must pass
// here first. "level_2" is accepted, "2level" and "a-b" are not.
bool SettingsDatabase::isTableName(const std::string& table)
{
    if (table.empty() || (table[0] >= '0' && table[0] <= '9')) return false;
    for (const char c : table) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    // SQLite's names are case-blind: "Settings" is our own table, "SQLITE_x" is SQLite's.
    return sqlite3_stricmp(table.c_str(), kSettingsTable) != 0 && sqlite3_strnicmp(table.c_str(), "sqlite_", 7) != 0;
}

bool SettingsDatabase::tableExists(const std::string& table)
{
    OneShot query(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!query.get()) return false;
    sqlite3_bind_text(query.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    return sqlite3_step(query.get()) == SQLITE_ROW;
}

void SettingsDatabase::setRow(const std::string& table, int64_t id, const std::string& bytes)
{
    if (!canWrite()) return;
    std::string error;
    // The table is created with its first row and inside the same transaction, so a rollback
    // removes it again.
    const std::string create =
        "CREATE TABLE IF NOT EXISTS " + quoted(table) + " (id INTEGER PRIMARY KEY NOT NULL, data BLOB NOT NULL)";
    if (const int code = exec(create.c_str(), error); code != SQLITE_OK) {
        fail(code, error);
        failed_ = true;
        return;
    }
    // Prepared after the CREATE, since preparing needs the table to exist.
    OneShot insert(db_, "INSERT OR REPLACE INTO " + quoted(table) + " (id, data) VALUES (?1, ?2)");
    if (!insert.get()) {
        fail(sqlite3_extended_errcode(db_), std::string("cannot store a row of ") + table + ": " + sqlite3_errmsg(db_));
        failed_ = true;
        return;
    }
    sqlite3_bind_int64(insert.get(), 1, id);
    // An empty string still has a non-null data(), so it is stored as a blob of length zero and
    // satisfies NOT NULL.
    sqlite3_bind_blob64(insert.get(), 2, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    runWrite(insert.get(), "store a row of", table);
}

std::optional<std::string> SettingsDatabase::getRow(const std::string& table, int64_t id)
{
    // Asking first keeps a table that was never written from being logged as an error by OneShot.
    if (!db_ || !tableExists(table)) return std::nullopt;
    OneShot select(db_, "SELECT data FROM " + quoted(table) + " WHERE id = ?1");
    if (!select.get()) return std::nullopt;
    sqlite3_bind_int64(select.get(), 1, id);
    if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
    const auto* data = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0));
    // SQLite returns a null pointer for a blob of length zero; it becomes an empty string,
    // distinct from the nullopt of a missing row. The bytes are copied before select is finalized.
    return data ? std::string(data, size) : std::string();
}

// Ids come in ascending order; a missing table or a failed prepare gives an empty list.
std::vector<int64_t> SettingsDatabase::getRowIds(const std::string& table)
{
    std::vector<int64_t> ids;
    if (!db_ || !tableExists(table)) return ids;
    OneShot select(db_, "SELECT id FROM " + quoted(table) + " ORDER BY id");
    if (!select.get()) return ids;
    while (sqlite3_step(select.get()) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select.get(), 0));
    return ids;
}

void SettingsDatabase::deleteRow(const std::string& table, int64_t id)
{
    // The table is looked up before canWrite, so deleting from one that does not exist begins no
    // transaction.
    if (!db_ || !tableExists(table) || !canWrite()) return;
    OneShot remove(db_, "DELETE FROM " + quoted(table) + " WHERE id = ?1");
    if (!remove.get()) {
        fail(sqlite3_extended_errcode(db_),
             std::string("cannot delete a row of ") + table + ": " + sqlite3_errmsg(db_));
        failed_ = true;
        return;
    }
    sqlite3_bind_int64(remove.get(), 1, id);
    runWrite(remove.get(), "delete a row of", table);
}

}  // namespace engine
