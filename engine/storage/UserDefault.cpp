#include "engine/storage/UserDefault.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/storage/SettingsDatabase.h"

namespace engine {

namespace {

using Slot = SettingsDatabase::Slot;
using Stored = SettingsDatabase::Stored;

constexpr const char* kLogTag = "storage";
constexpr const char* kFileName = "settings.sqlite";
constexpr const char* kSidecarSuffixes[] = {"-wal", "-shm"};
// A busy or failing file is tried this often (each try waits out the busy timeout) before the
// store gives up on it for this launch.
constexpr int kOpenAttempts = 2;
constexpr auto kOpenRetryPause = std::chrono::milliseconds(200);

std::string gFilePath;  // empty: the default in the writable path
bool gCopiedWhole = false;
UserDefault* gInstance = nullptr;
bool gExitHookInstalled = false;

float floatFromBits(int64_t stored)
{
    const auto bits = static_cast<uint32_t>(stored);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int64_t bitsFromFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<int64_t>(bits);
}

bool pathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

/// "<file>.broken-<unix time>", with a counter when that name is taken (never overwrite a broken copy).
std::string brokenName(const std::string& path)
{
    const std::string base = path + ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string name = base;
    for (int n = 2; pathExists(name) || pathExists(name + "-wal") || pathExists(name + "-shm"); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

/// Moves the file and its sidecars aside; the new name, or "" when nothing could be moved.
std::string moveAside(const std::string& path)
{
    if (!pathExists(path)) return {};
    const std::string target = brokenName(path);
    std::error_code error;
    std::filesystem::rename(path, target, error);
    if (error) return {};
    for (const char* suffix : kSidecarSuffixes) {
        if (pathExists(path + suffix)) std::filesystem::rename(path + suffix, target + suffix, error);
    }
    return target;
}

}  // namespace

UserDefault* UserDefault::getInstance()
{
    if (gInstance == nullptr) {
        gInstance = new UserDefault();
        // A normal exit flushes like destroyInstance; a killed process keeps what was flushed.
        if (!gExitHookInstalled) gExitHookInstalled = std::atexit([] { UserDefault::destroyInstance(); }) == 0;
    }
    return gInstance;
}

void UserDefault::destroyInstance()
{
    delete gInstance;
    gInstance = nullptr;
}

void UserDefault::setFilePath(const std::string& path)
{
    gFilePath = path;
}

void UserDefault::setCopiedWhole(bool copied)
{
    gCopiedWhole = copied;
}

std::string UserDefault::getFilePath()
{
    if (!gFilePath.empty()) return gFilePath;
    return FileUtils::getInstance()->getWritablePath() + kFileName;
}

UserDefault::UserDefault() : database_(std::make_unique<SettingsDatabase>())
{
    open();
}

UserDefault::~UserDefault()
{
    flush();
}

void UserDefault::open()
{
    const std::string path = getFilePath();
    std::error_code ignored;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    database_->setSingleFile(gCopiedWhole);

    std::string error;
    SettingsDatabase::OpenResult result = SettingsDatabase::OpenResult::Unavailable;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        result = database_->open(path, error);
        if (result == SettingsDatabase::OpenResult::Opened) return;
        database_->close();
        if (result == SettingsDatabase::OpenResult::Damaged) break;
        if (attempt < kOpenAttempts) std::this_thread::sleep_for(kOpenRetryPause);
    }
    if (result == SettingsDatabase::OpenResult::Unavailable) {
        fallBackToMemory(path, error);
        return;
    }
    const std::string movedTo = moveAside(path);
    if (movedTo.empty()) {
        fallBackToMemory(path, error + "; it could not be moved aside");
        return;
    }
    log(LogPriority::Error, kLogTag, "settings %s: %s; moved aside to %s, starting fresh", path.c_str(), error.c_str(),
        movedTo.c_str());
    std::string freshError;
    if (database_->open(path, freshError) == SettingsDatabase::OpenResult::Opened) return;
    database_->close();
    fallBackToMemory(path, freshError);
}

void UserDefault::fallBackToMemory(const std::string& path, const std::string& reason)
{
    inMemory_ = true;
    const bool copied = database_->openInMemory(path);
    log(LogPriority::Error, kLogTag, "settings %s: %s; kept in memory for this launch (%s), the file is left as it is",
        path.c_str(), reason.c_str(), copied ? "starting from a copy of it" : "starting from defaults");
}

void UserDefault::wrote()
{
    if (observer_) observer_(false);
}

void UserDefault::keepWrite(std::function<void()> write)
{
    if (gCopiedWhole && transactDepth_ == 0 && !redoing_) writes_.push_back(std::move(write));
}

void UserDefault::committed(std::function<void()> body)
{
    if (redoing_) return;
    if (gCopiedWhole) {
        if (!writes_.empty()) {
            unsynced_.push_back([writes = std::move(writes_)] {
                for (const auto& write : writes) write();
            });
        }
        if (body) unsynced_.push_back(std::move(body));
    }
    writes_.clear();
    if (observer_) observer_(true);
}

bool UserDefault::inTransaction() const
{
    return transactDepth_ > 0 || database_->inTransaction();
}

void UserDefault::markSynced(std::size_t commits)
{
    unsynced_.erase(unsynced_.begin(),
                    unsynced_.begin() + static_cast<std::ptrdiff_t>(std::min(commits, unsynced_.size())));
}

bool UserDefault::reload()
{
    if (inTransaction()) return false;
    database_->close();
    inMemory_ = false;
    open();
    if (unsynced_.empty() || !database_->begin()) return true;
    redoing_ = true;
    ++transactDepth_;
    for (const auto& commit : unsynced_) commit();
    transactDepth_ = 0;
    database_->commit();
    redoing_ = false;
    return true;
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue)
{
    const auto stored = database_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
    case Slot::Bool:
    case Slot::Integer: return stored->integer != 0;
    case Slot::Float: return floatFromBits(stored->integer) != 0.0f;
    default: return defaultValue;
    }
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue)
{
    const auto stored = database_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
    case Slot::Bool:
    case Slot::Integer: return static_cast<int>(stored->integer);
    case Slot::Float: {
        const float value = floatFromBits(stored->integer);
        const bool fits = std::isfinite(value) && value >= -2147483648.0f && value < 2147483648.0f;
        return fits ? static_cast<int>(value) : defaultValue;
    }
    default: return defaultValue;
    }
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue)
{
    const auto stored = database_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
    case Slot::Float: return floatFromBits(stored->integer);
    case Slot::Bool:
    case Slot::Integer: return static_cast<float>(stored->integer);
    default: return defaultValue;
    }
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue)
{
    const auto stored = database_->lookup(key);
    if (!stored || stored->slot != Slot::String) return defaultValue;
    return stored->text;
}

void UserDefault::setBoolForKey(const std::string& key, bool value)
{
    const Stored stored{Slot::Bool, value ? 1 : 0, {}};
    database_->store(key, stored);
    keepWrite([this, key, stored] { database_->store(key, stored); });
    wrote();
}

void UserDefault::setIntegerForKey(const std::string& key, int value)
{
    const Stored stored{Slot::Integer, value, {}};
    database_->store(key, stored);
    keepWrite([this, key, stored] { database_->store(key, stored); });
    wrote();
}

void UserDefault::setFloatForKey(const std::string& key, float value)
{
    // The 32-bit pattern, not a REAL: SQLite turns NaN into NULL, and the bits keep -0.0f and payloads.
    const Stored stored{Slot::Float, bitsFromFloat(value), {}};
    database_->store(key, stored);
    keepWrite([this, key, stored] { database_->store(key, stored); });
    wrote();
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value)
{
    const Stored stored{Slot::String, 0, value};
    database_->store(key, stored);
    keepWrite([this, key, stored] { database_->store(key, stored); });
    wrote();
}

void UserDefault::deleteValueForKey(const std::string& key)
{
    database_->erase(key);
    keepWrite([this, key] { database_->erase(key); });
    wrote();
}

void UserDefault::flush()
{
    if (transactDepth_ > 0) return;
    if (database_->inTransaction() && database_->commit()) {
        committed(nullptr);
        return;
    }
    writes_.clear();
}

bool UserDefault::transact(const std::function<void()>& body)
{
    if (transactDepth_ > 0) {
        ++transactDepth_;
        body();
        --transactDepth_;
        return true;
    }
    if (!database_->begin()) return false;
    // Keeps the depth right, and rolls back rather than commits half a body, if `body` throws.
    struct Depth {
        UserDefault& store;
        int exceptions = std::uncaught_exceptions();
        explicit Depth(UserDefault& s) : store(s) { ++store.transactDepth_; }
        ~Depth()
        {
            store.transactDepth_ = 0;
            if (std::uncaught_exceptions() > exceptions) store.database_->rollback();
        }
    };
    {
        Depth depth(*this);
        body();
    }
    if (!database_->commit()) {
        writes_.clear();
        return false;
    }
    committed(gCopiedWhole ? body : std::function<void()>());
    return true;
}

bool UserDefault::acceptsTable(const std::string& table) const
{
    if (SettingsDatabase::isTableName(table)) return true;
    log(LogPriority::Error, kLogTag, "settings: table name '%s' refused (letters, digits and _ only, not reserved)",
        table.c_str());
    return false;
}

void UserDefault::setBlob(const std::string& table, int64_t id, const std::string& bytes)
{
    if (!acceptsTable(table)) return;
    database_->setRow(table, id, bytes);
    keepWrite([this, table, id, bytes] { database_->setRow(table, id, bytes); });
    wrote();
}

std::optional<std::string> UserDefault::getBlob(const std::string& table, int64_t id)
{
    if (!acceptsTable(table)) return std::nullopt;
    return database_->getRow(table, id);
}

std::vector<int64_t> UserDefault::getBlobIds(const std::string& table)
{
    if (!acceptsTable(table)) return {};
    return database_->getRowIds(table);
}

void UserDefault::deleteBlob(const std::string& table, int64_t id)
{
    if (!acceptsTable(table)) return;
    database_->deleteRow(table, id);
    keepWrite([this, table, id] { database_->deleteRow(table, id); });
    wrote();
}

}  // namespace engine
