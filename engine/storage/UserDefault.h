#pragma once

#include <memory>
#include <string>

namespace engine {

/// Typed key-value settings in one SQLite file (WAL mode) in the writable path. A value read back
/// is exactly the value written. Writes are buffered in a transaction; flush() commits them, after
/// which they survive a kill of the process (no fsync on the main thread: the commit reaches the
/// OS, which keeps it). A file SQLite cannot open or finds damaged is moved aside, never deleted,
/// and a fresh store starts, with one log line.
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
    void flush();

    ~UserDefault();

private:
    UserDefault();
    struct Store;
    std::unique_ptr<Store> store_;
};

}  // namespace engine
