#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SettingsDatabase;

/// Typed key-value settings in one SQLite file (WAL mode) in the writable path, and rows of named
/// tables beside them in the same file. A value read back is exactly the value written.
///
/// Writes are buffered in a write transaction; flush() commits them, after which they survive a
/// kill of the process (no fsync on the main thread: the commit reaches the OS, which keeps it).
/// The write lock is taken before the first write (and held until the commit), so several
/// processes on one file never lose each other's writes; transact() makes a read-modify-write
/// atomic across them.
///
/// A file SQLite finds damaged (not a database, corrupt, failing its check) is moved aside, never
/// deleted, and a fresh store starts. A file that is busy, locked, read-only or failing with an I/O
/// error is left as it is: the store then runs in memory for this launch (on a copy of the file
/// when it can be read), and says so in one log line.
///
/// A host that keeps the file by copying it whole (the page, on IndexedDB) sets setCopiedWhole:
/// several copies of the game then each write a copy of their own, and the host puts another's
/// newer file in place with reload(), which makes this copy's commits not yet stored again on it.
class UserDefault {
public:
    static UserDefault* getInstance();
    /// Closes the store (flushing first); the next getInstance opens it again.
    static void destroyInstance();
    /// The file, by default writable path + "settings.sqlite". Takes effect at the next open.
    static void setFilePath(const std::string& path);
    static std::string getFilePath();
    /// Every commit stays in the main file, and each keeps how to make it again until markSynced.
    /// A transact() body is then kept too and may run again later, on another copy's records: it
    /// must own what it uses (capture by value). Takes effect at the next open.
    static void setCopiedWhole(bool copied);

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    /// Commits what was written; inside transact() it waits for the outermost call to commit.
    void flush();

    /// Runs `body` in one write transaction: no other process writes between its reads and its
    /// writes, and its writes are committed together or not at all. Nested calls join the outer
    /// one (and return true: the outermost result counts). False, with nothing changed, when the
    /// lock could not be had (`body` did not run), a write failed or the commit failed.
    bool transact(const std::function<void()>& body);

    // Rows of the named table (created on the first write), in the settings' transactions. A name
    // must be letters, digits and '_' and not start with a digit; any other is refused with a log line.
    void setBlob(const std::string& table, int64_t id, const std::string& bytes);
    std::optional<std::string> getBlob(const std::string& table, int64_t id);
    /// Ascending.
    std::vector<int64_t> getBlobIds(const std::string& table);
    void deleteBlob(const std::string& table, int64_t id);

    /// A write transaction is open (written, not yet flushed): the file is not whole.
    bool inTransaction() const;
    /// Commits since the host last stored the file; it passes the count it stored to markSynced.
    std::size_t getUnsyncedCommits() const { return unsynced_.size(); }
    void markSynced(std::size_t commits);
    /// The file was replaced with another copy's newer one: opens it again (moving it aside when
    /// damaged, as at launch) and makes the unsynced commits again on it, in order, in one commit.
    /// False, with nothing done, while a transaction is open.
    bool reload();

    /// True when the file could not be used this launch and everything stays in memory.
    bool isInMemory() const { return inMemory_; }
    /// Called after every write (false) and every commit (true); fault tests kill the process there.
    void setWriteObserver(std::function<void(bool committed)> observer) { observer_ = std::move(observer); }

    ~UserDefault();

private:
    UserDefault();
    void open();
    void fallBackToMemory(const std::string& path, const std::string& reason);
    bool acceptsTable(const std::string& table) const;
    void wrote();
    /// A write outside transact(), kept to be made again when its commit is not yet stored.
    void keepWrite(std::function<void()> write);
    void committed(std::function<void()> body);

    std::unique_ptr<SettingsDatabase> database_;
    int transactDepth_ = 0;
    bool inMemory_ = false;
    std::function<void(bool committed)> observer_;
    std::vector<std::function<void()>> unsynced_;  // commits not yet stored, to make again on reload
    std::vector<std::function<void()>> writes_;    // writes outside transact() since the last commit
    bool redoing_ = false;
};

}  // namespace engine
