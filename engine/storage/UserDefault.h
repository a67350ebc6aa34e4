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
/// Writes are kept in memory and read back from there at once; flush() writes them to the file in
/// one transaction, after which they survive a kill of the process (no fsync on the main thread:
/// the commit reaches the OS, which keeps it). No call waits more than a few milliseconds for
/// another process's lock. What could not be written (a busy or locked file, a full disk, an I/O
/// error) stays in memory and is written at the next chance: the next flush, the next call of
/// retryPendingWrites (the platforms call it between frames) or the quit. What is still not
/// written at the quit goes to a file next to the store ("<file>-unwritten"), which the next
/// launch writes into the store. One log line says when a trouble starts, one when it is over.
///
/// transact() and change() make a read-modify-write atomic across processes: their body runs at
/// once on what the store holds, and again inside the write transaction that takes it to the file,
/// so that what another copy of the game wrote in between is read, not overwritten.
///
/// Several copies of the game on one file merge their writes through SQLite's lock; a host that
/// copies the file whole (setCopiedWhole) merges them with reload().
///
/// A file SQLite finds damaged (not a database, corrupt, failing its check) is moved aside, never
/// deleted, and a fresh store starts. A file that is busy, locked, read-only or failing with an I/O
/// error when the store opens is left as it is: the store then runs in memory (on
/// a copy of the file when it can be read) until the file can be used again (it is tried again
/// like a failed write), and says so in one log line.
class UserDefault {
public:
    static UserDefault* getInstance();
    /// Closes the store (writing what waits first); the next getInstance opens it again.
    static void destroyInstance();
    /// The file, by default writable path + "settings.sqlite". Takes effect at the next open.
    static void setFilePath(const std::string& path);
    static std::string getFilePath();
    /// For a host that keeps the file by copying it whole after each commit (the page, on
    /// IndexedDB): every commit stays in the main file (no write-ahead log), and each keeps how to
    /// make it again until markSynced, so that the host can put another copy's newer file in place
    /// with reload(). Takes effect at the next open.
    static void setCopiedWhole(bool copied);
    /// Opens, checks and reads a scratch store in memory; the store itself is not touched. Where
    /// code is compiled at its first call (WebAssembly in a browser), that compiling happens here,
    /// in a step of the caller's choosing, and the store's own open does only its own work.
    /// rehearseCheck, a step before, compiles the first part of it: the check.
    static void rehearseCheck();
    static void rehearseOpen();

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    /// Writes what waits to the file; inside transact() it waits for the outermost call. Right
    /// after a failed try it leaves the next one to retryPendingWrites.
    void flush();

    /// Runs `body` as one change: no other process writes between its reads and its writes, and
    /// its writes reach the file together or not at all. `body` may run again later, inside the
    /// write transaction (when the file was busy or failing): it must capture by value and change
    /// nothing but the store. Nested calls join the outer one. True when it is in the file now;
    /// false when it waits in memory for the next chance, or was refused for good (a write the
    /// file cannot take: then it is undone, with a log line).
    bool transact(const std::function<void()>& body);

    /// A change kept by name, so that it can wait for the next launch too: `apply` reads and
    /// writes the store from `argument` alone. Define every name before the store's first flush
    /// that may meet it (a change of an undefined name from an earlier launch waits for it).
    using Change = std::function<void(const std::string& argument)>;
    static void defineChange(const std::string& name, Change apply);
    /// transact() of the change `name` with `argument`; false too when `name` is not defined.
    bool change(const std::string& name, const std::string& argument);

    // Rows of the named table (created on the first write), in the settings' transactions. A name
    // must be letters, digits and '_' and not start with a digit; any other is refused with a log line.
    void setBlob(const std::string& table, int64_t id, const std::string& bytes);
    std::optional<std::string> getBlob(const std::string& table, int64_t id);
    /// Ascending.
    std::vector<int64_t> getBlobIds(const std::string& table);
    void deleteBlob(const std::string& table, int64_t id);

    /// A change waits for the file or is running: the file does not hold everything yet.
    bool inTransaction() const;
    /// With setCopiedWhole: commits since the host last stored the file; it passes the count it
    /// stored to markSynced.
    std::size_t getUnsyncedCommits() const;
    void markSynced(std::size_t commits);
    /// The file was replaced with another copy's newer one: opens it again (moving it aside when
    /// damaged, as at launch) and makes the unsynced commits again on it, in order, in one commit.
    /// False, with nothing done, while inTransaction().
    bool reload();

    /// True when the file could not be used this launch and everything stays in memory.
    bool isInMemory() const { return inMemory_; }
    /// Changes that wait in memory for the file.
    std::size_t pendingChanges() const;
    /// Tries to write what waits when the last try is long enough ago; cheap when nothing waits.
    static void retryPendingWrites();
    /// Tries now, waiting up to `busyMilliseconds` for another process's lock; true when nothing waits.
    bool writePending(int busyMilliseconds);
    /// Called after every write (false) and every commit to the file (true); fault tests kill the
    /// process there.
    void setWriteObserver(std::function<void(bool committed)> observer) { observer_ = std::move(observer); }

    ~UserDefault();

private:
    struct Waiting;
    struct Write;
    UserDefault();
    void open();
    void fallBackToMemory(const std::string& path, const std::string& reason);
    bool acceptsTable(const std::string& table) const;
    /// Into the file's transaction while the waiting changes are written, else into memory (and,
    /// outside a change, as a change of its own).
    void write(Write write);
    void runInMemory(const std::function<void()>& body, std::vector<Write>& writes);
    bool tryWrite(int busyMilliseconds);
    bool writeOnce(int busyMilliseconds);
    void runDefinedChanges();
    /// A store in memory: opens the file again, and its changes wait for it; false when it cannot.
    bool reopenFile(int busyMilliseconds);
    /// Writes every waiting change to the file of unwritten changes; false when it cannot.
    bool keepUnwritten();
    void loadUnwritten();

    std::unique_ptr<SettingsDatabase> database_;
    std::unique_ptr<Waiting> waiting_;
    int transactDepth_ = 0;
    bool inMemory_ = false;
    std::function<void(bool committed)> observer_;
};

}  // namespace engine
