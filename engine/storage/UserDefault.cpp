#include "engine/storage/UserDefault.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kLogTag = "storage";
constexpr const char* kFileName = "settings.sqlite";
constexpr int kBusyTimeoutMs = 1000;  // another copy of the game holding the file briefly
constexpr const char* kSidecarSuffixes[] = {"-wal", "-shm"};

// What the `type` column says the `value` column holds.
enum class Slot : int { Bool = 1, Integer = 2, Float = 3, String = 4 };

constexpr const char* kCreateTable =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* kSelect = "SELECT type, value FROM settings WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDelete = "DELETE FROM settings WHERE key = ?1";

std::string gFilePath;  // empty: the default in the writable path
UserDefault* gInstance = nullptr;
bool gExitHookInstalled = false;

struct Stored {
    Slot slot = Slot::Integer;
    sqlite3_int64 integer = 0;
    std::string text;
};

float floatFromBits(sqlite3_int64 stored)
{
    const auto bits = static_cast<uint32_t>(stored);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

sqlite3_int64 bitsFromFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<sqlite3_int64>(bits);
}

bool pathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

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
    return got == 0 || (got == sizeof header && std::memcmp(header, kMagic, sizeof header) == 0);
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

struct UserDefault::Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    bool inTransaction = false;
    std::string path;

    ~Store() { close(); }

    void close()
    {
        for (sqlite3_stmt** statement : {&select, &upsert, &remove}) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        sqlite3_close(db);
        db = nullptr;
        inTransaction = false;
    }

    bool exec(const char* sql, std::string& error)
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = std::string(sql) + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return false;
    }

    /// The first column of the first row of a statement, as text.
    bool queryText(const char* sql, std::string& result, std::string& error)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            error = std::string(sql) + ": " + sqlite3_errmsg(db);
            return false;
        }
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
        } else if (step != SQLITE_DONE) {
            error = std::string(sql) + ": " + sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
        return step == SQLITE_ROW || step == SQLITE_DONE;
    }

    /// True when `settings` has exactly the columns this store writes.
    bool schemaMatches()
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &statement, nullptr) != SQLITE_OK) return false;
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
            if (index >= std::size(kExpected) || !name || !type || std::strcmp(name, kExpected[index].name) != 0 ||
                sqlite3_stricmp(type, kExpected[index].type) != 0 || primaryKey != kExpected[index].primaryKey)
                matches = false;
            ++index;
        }
        sqlite3_finalize(statement);
        return matches && index == std::size(kExpected);
    }

    bool ensureSchema(std::string& error)
    {
        std::string existing;
        if (!queryText("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'settings'", existing, error))
            return false;
        if (existing.empty()) return exec(kCreateTable, error);
        if (!schemaMatches()) error = "the settings table has an unexpected layout";
        return error.empty();
    }

    bool prepareStatements(std::string& error)
    {
        for (auto [sql, statement] : {std::pair{kSelect, &select}, {kUpsert, &upsert}, {kDelete, &remove}}) {
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) {
                error = std::string(sql) + ": " + sqlite3_errmsg(db);
                return false;
            }
        }
        return true;
    }

    /// Opens `file` and checks it is a sound settings database; on failure says why in `error`.
    bool open(const std::string& file, std::string& error)
    {
        path = file;
        if (!looksLikeSqlite(file)) {
            error = "not an SQLite database";
            return false;
        }
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            error = std::string("cannot open: ") + (db ? sqlite3_errmsg(db) : "out of memory");
            return false;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        std::string check;
        if (!queryText("PRAGMA quick_check", check, error)) return false;
        if (check != "ok") {
            error = "quick_check: " + check;
            return false;
        }
        std::string journal;
        if (!queryText("PRAGMA journal_mode = WAL", journal, error)) return false;
        if (sqlite3_stricmp(journal.c_str(), "wal") != 0 && file != ":memory:")
            log(LogPriority::Warn, kLogTag, "settings %s: journal mode is %s, not WAL", file.c_str(), journal.c_str());
        // In WAL mode NORMAL skips the fsync at commit: a commit survives a killed process
        // (it is in the OS's cache) and only a power cut may lose the last ones.
        return exec("PRAGMA synchronous = NORMAL", error) && ensureSchema(error) && prepareStatements(error);
    }

    bool begin()
    {
        if (inTransaction) return true;
        std::string error;
        if (!exec("BEGIN", error)) {
            log(LogPriority::Error, kLogTag, "settings %s: %s", path.c_str(), error.c_str());
            return false;
        }
        inTransaction = true;
        return true;
    }

    void commit()
    {
        if (!inTransaction) return;
        std::string error;
        if (!exec("COMMIT", error)) log(LogPriority::Error, kLogTag, "settings %s: %s", path.c_str(), error.c_str());
        // A failed COMMIT leaves the transaction open only on SQLITE_BUSY; ask SQLite rather than guess.
        inTransaction = db && !sqlite3_get_autocommit(db);
    }

    std::optional<Stored> lookup(const std::string& key)
    {
        if (!select) return std::nullopt;
        sqlite3_reset(select);
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(select) != SQLITE_ROW) return std::nullopt;
        Stored stored;
        stored.slot = static_cast<Slot>(sqlite3_column_int(select, 0));
        stored.integer = sqlite3_column_int64(select, 1);
        if (stored.slot == Slot::String) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
            stored.text.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select, 1)));
        }
        sqlite3_reset(select);
        return stored;
    }

    /// Binds key and slot, lets `bindValue` bind ?3, and runs the upsert inside the open transaction.
    template <class BindValue>
    void store(const std::string& key, Slot slot, BindValue bindValue)
    {
        if (!upsert || !begin()) return;
        sqlite3_reset(upsert);
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert, 2, static_cast<int>(slot));
        bindValue(upsert);
        if (sqlite3_step(upsert) != SQLITE_DONE)
            log(LogPriority::Error, kLogTag, "settings %s: cannot store %s: %s", path.c_str(), key.c_str(),
                sqlite3_errmsg(db));
        sqlite3_reset(upsert);
    }

    void erase(const std::string& key)
    {
        if (!remove || !begin()) return;
        sqlite3_reset(remove);
        sqlite3_bind_text(remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(remove) != SQLITE_DONE)
            log(LogPriority::Error, kLogTag, "settings %s: cannot delete %s: %s", path.c_str(), key.c_str(),
                sqlite3_errmsg(db));
        sqlite3_reset(remove);
    }
};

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

std::string UserDefault::getFilePath()
{
    if (!gFilePath.empty()) return gFilePath;
    return FileUtils::getInstance()->getWritablePath() + kFileName;
}

UserDefault::UserDefault() : store_(std::make_unique<Store>())
{
    const std::string path = getFilePath();
    std::error_code ignored;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

    std::string error;
    if (store_->open(path, error)) return;
    store_->close();
    const std::string movedTo = moveAside(path);
    if (!movedTo.empty()) {
        log(LogPriority::Error, kLogTag, "settings %s: %s; moved aside to %s, starting fresh", path.c_str(),
            error.c_str(), movedTo.c_str());
        std::string retryError;
        if (store_->open(path, retryError)) return;
        error = retryError;
        store_->close();
    }
    // Nothing on disk works: keep the game running on defaults, for this run only.
    log(LogPriority::Error, kLogTag, "settings %s: %s; settings kept in memory for this run", path.c_str(),
        error.c_str());
    std::string memoryError;
    if (!store_->open(":memory:", memoryError)) store_->close();
}

UserDefault::~UserDefault()
{
    flush();
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue)
{
    const auto stored = store_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
        case Slot::Bool:
        case Slot::Integer:
            return stored->integer != 0;
        case Slot::Float:
            return floatFromBits(stored->integer) != 0.0f;
        default:
            return defaultValue;
    }
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue)
{
    const auto stored = store_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
        case Slot::Bool:
        case Slot::Integer:
            return static_cast<int>(stored->integer);
        case Slot::Float: {
            const float value = floatFromBits(stored->integer);
            const bool fits = std::isfinite(value) && value >= -2147483648.0f && value < 2147483648.0f;
            return fits ? static_cast<int>(value) : defaultValue;
        }
        default:
            return defaultValue;
    }
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue)
{
    const auto stored = store_->lookup(key);
    if (!stored) return defaultValue;
    switch (stored->slot) {
        case Slot::Float:
            return floatFromBits(stored->integer);
        case Slot::Bool:
        case Slot::Integer:
            return static_cast<float>(stored->integer);
        default:
            return defaultValue;
    }
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue)
{
    const auto stored = store_->lookup(key);
    if (!stored || stored->slot != Slot::String) return defaultValue;
    return stored->text;
}

void UserDefault::setBoolForKey(const std::string& key, bool value)
{
    store_->store(key, Slot::Bool, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value ? 1 : 0); });
}

void UserDefault::setIntegerForKey(const std::string& key, int value)
{
    store_->store(key, Slot::Integer, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
}

void UserDefault::setFloatForKey(const std::string& key, float value)
{
    // The 32-bit pattern, not a REAL: SQLite turns NaN into NULL, and the bits keep -0.0f and payloads.
    store_->store(key, Slot::Float, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 3, bitsFromFloat(value)); });
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value)
{
    store_->store(key, Slot::String, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void UserDefault::deleteValueForKey(const std::string& key)
{
    store_->erase(key);
}

void UserDefault::flush()
{
    store_->commit();
}

}  // namespace engine
