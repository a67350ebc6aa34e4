#pragma once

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
class UserDefault {
public:
    static UserDefault* getInstance();
    /// Closes the store (flushing first); the next getInstance opens it again.
    static void destroyInstance();
    /// The file, by default writable path + "settings.sqlite". Takes effect at the next open.
    static void setFilePath(const std::string& path);
    static std::string getFilePath();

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

    std::unique_ptr<SettingsDatabase> database_;
    int transactDepth_ = 0;
    bool inMemory_ = false;
    std::function<void(bool committed)> observer_;
};

}  // namespace engine
