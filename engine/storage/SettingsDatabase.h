#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// The SQLite connection behind UserDefault: the `settings` table of typed values and named tables
/// of rows, one file, one write transaction at a time across every process that opens the file.
/// Internal to engine/storage.
class SettingsDatabase {
public:
    /// What the `type` column says the `value` column holds.
    enum class Slot : int { Bool = 1, Integer = 2, Float = 3, String = 4 };
    struct Stored {
        Slot slot = Slot::Integer;
        int64_t integer = 0;  // Bool, Integer and the bits of a Float
        std::string text;     // String
    };
    /// Damaged: the file is not a usable settings database (move it aside). Unavailable: a
    /// passing trouble (busy, locked, disk full, read-only, I/O): leave the file alone.
    enum class OpenResult { Opened, Damaged, Unavailable };

    SettingsDatabase() = default;
    SettingsDatabase(const SettingsDatabase&) = delete;
    SettingsDatabase& operator=(const SettingsDatabase&) = delete;
    ~SettingsDatabase() { close(); }

    /// Keeps every commit in the main file (a rollback journal in memory, no write-ahead log), for
    /// a host that copies the file whole after each commit. Takes effect at the next open.
    void setSingleFile(bool singleFile) { singleFile_ = singleFile; }

    /// One attempt at opening `file` read-write and checking it, waiting at most `busyMilliseconds`
    /// for another process's lock; says why in `error` otherwise.
    OpenResult open(const std::string& file, std::string& error, int busyMilliseconds = 1000);
    /// A database in memory, starting as a copy of `copyFrom` when that file can be read at all.
    /// True when the copy was taken (false: defaults).
    bool openInMemory(const std::string& copyFrom);
    /// Opens an empty store in memory, runs its integrity check and closes it: the first part of an
    /// open's work, for a caller that has the code it runs compiled ahead in steps.
    static void rehearseCheck();
    void close();
    bool isOpen() const { return db_ != nullptr; }

    std::optional<Stored> lookup(const std::string& key);
    void store(const std::string& key, const Stored& value);
    void erase(const std::string& key);

    /// Letters, digits and '_', not starting with a digit, and none of SQLite's or our own tables.
    static bool isTableName(const std::string& table);
    void setRow(const std::string& table, int64_t id, const std::string& bytes);
    std::optional<std::string> getRow(const std::string& table, int64_t id);
    std::vector<int64_t> getRowIds(const std::string& table);
    void deleteRow(const std::string& table, int64_t id);

    /// How long a statement waits for another process's lock before it gives up (SQLITE_BUSY).
    void setBusyTimeout(int milliseconds);
    /// Opens a write transaction (BEGIN IMMEDIATE: the lock is taken before anything is read, so
    /// no other process can change what this one reads until it commits). Waits at most the busy
    /// timeout; false (see lastError) when the lock could not be had.
    bool begin();
    /// Commits; on a failed write in the transaction, or a failed commit, rolls everything back.
    /// True when there was nothing to commit or it is committed.
    bool commit();
    /// Drops the open transaction's writes.
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    /// A mark inside the open transaction: the writes after it can be dropped on their own.
    bool savepoint();
    /// Drops the writes since the mark (and the failure they had); false when that failed too.
    bool rollbackToSavepoint();
    void releaseSavepoint();

    /// Moves what the write-ahead log holds into the main file and empties the log, so that a
    /// log grown to the disk's (or a file-size limit's) end takes no room; false when it could not.
    bool checkpoint();

    /// A write of the open transaction failed: it must not commit.
    bool hasFailed() const { return failed_; }
    /// What the last failed call said, and SQLite's code for it.
    const std::string& lastError() const { return lastError_; }
    int lastCode() const { return lastCode_; }
    /// True for a trouble that passes (busy, locked, full, read-only, I/O, out of memory): the
    /// same write may succeed later. False for a write the file refuses for good (a constraint).
    static bool isPassing(int code);
    /// Another process holds the lock.
    static bool isBusy(int code);
    /// A full disk or an I/O error (a file-size limit meets a write as one).
    static bool isOutOfRoom(int code);

private:
    OpenResult check(std::string& error);
    /// Copies the database at `source` (a path, or a URI with SQLITE_OPEN_URI) into this one.
    bool copyInto(const std::string& source, int flags);
    OpenResult ensureSchema(std::string& error);
    bool schemaMatches();
    bool prepareStatements(std::string& error);
    bool tableExists(const std::string& table);
    /// Runs a prepared write inside the open transaction (begun here when none is), marking the
    /// transaction failed when the write fails or SQLite has already rolled it back.
    void runWrite(sqlite3_stmt* statement, const char* what, const std::string& subject);
    void fail(int code, const std::string& error);
    bool canWrite();
    int exec(const char* sql, std::string& error);
    int queryText(const char* sql, std::string& result, std::string& error);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    bool inTransaction_ = false;
    bool failed_ = false;  // a write of the open transaction failed: it must not commit
    bool singleFile_ = false;
    std::string lastError_;
    int lastCode_ = 0;
    std::string path_;
};

}  // namespace engine
