#include "engine/storage/UserDefault.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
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
// A frame waits at most this long for another process's lock; the quit waits longer.
constexpr int kFrameBusyMs = 4;
constexpr int kQuitBusyMs = 2000;
// After a failed try: when the next one comes, and how long a busy file may keep the changes
// waiting before that is worth a log line (another copy committing is over within milliseconds).
constexpr auto kBusyRetry = std::chrono::milliseconds(100);
constexpr auto kFailedRetry = std::chrono::milliseconds(1000);
constexpr auto kBusyWorthALine = std::chrono::milliseconds(1000);
// The file of changes that the quit could not write, next to the store.
constexpr const char* kUnwrittenSuffix = "-unwritten";
constexpr const char* kUnwrittenHeader = "rolvena unwritten settings 1";
// The settings key naming the last file of unwritten changes written into the store, so that a
// kill between writing them and removing the file does not write them twice.
constexpr const char* kUnwrittenKey = "engine.unwritten";

using Clock = std::chrono::steady_clock;

std::string gFilePath;  // empty: the default in the writable path
bool gCopiedWhole = false;
UserDefault* gInstance = nullptr;
// The instance can be destroyed and created again many times in one process, but the exit handler
// is registered once. A failed registration leaves this false, so the next creation tries again.
bool gExitHookInstalled = false;

std::map<std::string, UserDefault::Change>& definedChanges()
{
    static std::map<std::string, UserDefault::Change> changes;
    return changes;
}

// Inverse of bitsFromFloat: the low 32 bits are the float's pattern, so 1065353216 (0x3F800000)
// gives 1.0f.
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
    // Widened from unsigned, so the stored number is never negative: -0.0f (0x80000000) becomes
    // 2147483648.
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
    // The sidecar names are checked too, because moveAside renames onto them and a POSIX rename
    // silently replaces its target. If "x.broken-1700000000" is taken, the next candidate is
    // "x.broken-1700000000-2".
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
    // The sidecars go after the main file has moved, so a failed first rename leaves the whole set
    // together. A log left behind would lie under the name the fresh database uses.
    for (const char* suffix : kSidecarSuffixes) {
        if (pathExists(path + suffix)) std::filesystem::rename(path + suffix, target + suffix, error);
    }
    return target;
}

std::string newJournalId()
{
    std::random_device entropy;
    const uint64_t id = (static_cast<uint64_t>(entropy()) << 32) ^ entropy() ^
                        static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(id));
    return text;
}

}  // namespace

/// One write of a change: a value, a row, or the removal of either.
struct UserDefault::Write {
    enum class Kind : char { Value = 'v', Erase = 'e', Row = 'r', EraseRow = 'x' };
    Kind kind = Kind::Value;
    std::string key;    // the key, or the row's table
    int64_t id = 0;     // the row's id
    Stored value;       // Value
    std::string bytes;  // Row
};

/// What waits in memory for the file, and how the trouble that keeps it there was said.
struct UserDefault::Waiting {
    struct Change {
        std::vector<Write> writes;   // a change of plain writes; or what a body wrote in memory
        std::function<void()> body;  // transact(): run again inside the file's transaction
        std::string name;            // change(): kept by name for a later launch
        std::string argument;
        bool ranInMemory = true;  // false: from an earlier launch, its name not defined yet
        bool madeAgain = false;   // an unsynced commit made again on a newer file: counted already
    };
    std::vector<Change> changes;
    // What the changes wrote, as reads see it: a value, or nullopt for a removal.
    std::map<std::string, std::optional<Stored>> values;
    std::map<std::string, std::map<int64_t, std::optional<std::string>>> rows;
    std::vector<Write>* recording = nullptr;  // the writes of the body running in memory
    bool writing = false;                     // the changes are being written into the file
    Clock::time_point nextTry{};
    Clock::time_point since{};  // of the first failed try of what waits
    bool failing = false;
    bool said = false;           // the trouble counts as said: what it keeps waiting is kept next to the store
    bool announced = false;      // its line was written now (not for a trouble said before)
    std::set<int> troublesSaid;  // SQLite's codes of the troubles said this launch
    bool quitting = false;       // the quit says what became of the changes, in one line
    std::string journalId;       // of the unwritten-changes file on disk, empty when there is none
    bool journalHoldsAll = false;
    bool lastRefused = false;  // the last try dropped the newest change: the file refuses it for good
    // In memory for this launch (the file could not be used): what was written there, for the
    // file of unwritten changes at the quit.
    std::vector<Change> onlyInMemory;
    // With setCopiedWhole: the commits the host has not stored yet, to make again on a newer file.
    std::vector<Change> unsynced;
    bool reloading = false;
    Clock::time_point nextReopen{};

    void remember(const Write& write)
    {
        switch (write.kind) {
        case Write::Kind::Value: values[write.key] = write.value; break;
        case Write::Kind::Erase: values[write.key] = std::nullopt; break;
        case Write::Kind::Row: rows[write.key][write.id] = write.bytes; break;
        case Write::Kind::EraseRow: rows[write.key][write.id] = std::nullopt; break;
        }
    }
    std::optional<Stored> valueOf(SettingsDatabase& database, const std::string& key) const;
    void clear()
    {
        changes.clear();
        values.clear();
        rows.clear();
    }
};

UserDefault* UserDefault::getInstance()
{
    if (gInstance == nullptr) {
        // A file-size limit (ulimit -f) would kill the process at a write: meet it as a full disk.
#ifdef SIGXFSZ
        std::signal(SIGXFSZ, SIG_IGN);
#endif
        gInstance = new UserDefault();
        // Once it is the instance: a change kept by name reaches the store through getInstance.
        gInstance->loadUnwritten();
        // A normal exit flushes like destroyInstance; a killed process keeps what was flushed.
        if (!gExitHookInstalled) gExitHookInstalled = std::atexit([] { UserDefault::destroyInstance(); }) == 0;
    }
    return gInstance;
}

void UserDefault::destroyInstance()
{
    // Deleting null does nothing, so the exit handler may run after an explicit destroy.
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

UserDefault::UserDefault() : database_(std::make_unique<SettingsDatabase>()), waiting_(std::make_unique<Waiting>())
{
    open();
    database_->setBusyTimeout(kFrameBusyMs);
}

UserDefault::~UserDefault()
{
    const std::string path = getFilePath();
    waiting_->quitting = true;
    waiting_->nextReopen = {};
    if ((!waiting_->changes.empty() || inMemory_) && writePending(kQuitBusyMs)) return;
    if (waiting_->changes.empty() && waiting_->onlyInMemory.empty()) return;
    const std::size_t count = waiting_->changes.size() + waiting_->onlyInMemory.size();
    if (keepUnwritten()) {
        log(LogPriority::Error, kLogTag,
            "settings %s: %zu changes could not be written; kept in %s%s for the next launch", path.c_str(), count,
            path.c_str(), kUnwrittenSuffix);
    } else {
        log(LogPriority::Error, kLogTag,
            "settings %s: %zu changes could not be written, nor kept in %s%s: they are lost", path.c_str(), count,
            path.c_str(), kUnwrittenSuffix);
    }
}

void UserDefault::rehearseCheck()
{
    SettingsDatabase::rehearseCheck();
}

void UserDefault::rehearseOpen()
{
    SettingsDatabase scratch;
    scratch.setSingleFile(gCopiedWhole);
    if (scratch.openInMemory("")) scratch.lookup("");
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
    waiting_->nextReopen = Clock::now() + kFailedRetry;
    log(LogPriority::Error, kLogTag,
        "settings %s: %s; kept in memory (%s) and written to the file once it can be used, the file is left as it is",
        path.c_str(), reason.c_str(), copied ? "starting from a copy of it" : "starting from defaults");
}

// ---- reads: what waits in memory first, then the file ----

std::optional<Stored> UserDefault::Waiting::valueOf(SettingsDatabase& database, const std::string& key) const
{
    if (!writing) {
        if (const auto kept = values.find(key); kept != values.end()) return kept->second;
    }
    return database.lookup(key);
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue)
{
    const auto stored = waiting_->valueOf(*database_, key);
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
    const auto stored = waiting_->valueOf(*database_, key);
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
    const auto stored = waiting_->valueOf(*database_, key);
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
    const auto stored = waiting_->valueOf(*database_, key);
    if (!stored || stored->slot != Slot::String) return defaultValue;
    return stored->text;
}

std::optional<std::string> UserDefault::getBlob(const std::string& table, int64_t id)
{
    if (!acceptsTable(table)) return std::nullopt;
    if (!waiting_->writing) {
        if (const auto kept = waiting_->rows.find(table); kept != waiting_->rows.end()) {
            if (const auto row = kept->second.find(id); row != kept->second.end()) return row->second;
        }
    }
    return database_->getRow(table, id);
}

std::vector<int64_t> UserDefault::getBlobIds(const std::string& table)
{
    if (!acceptsTable(table)) return {};
    std::vector<int64_t> ids = database_->getRowIds(table);
    const auto kept = waiting_->rows.find(table);
    if (waiting_->writing || kept == waiting_->rows.end()) return ids;
    for (const auto& [id, bytes] : kept->second) {
        const auto at = std::lower_bound(ids.begin(), ids.end(), id);
        const bool there = at != ids.end() && *at == id;
        if (bytes && !there) ids.insert(at, id);
        if (!bytes && there) ids.erase(at);
    }
    return ids;
}

// ---- writes: into memory, as changes that wait for the file ----

void UserDefault::write(Write change)
{
    Waiting& waiting = *waiting_;
    if (waiting.writing) {
        switch (change.kind) {
        case Write::Kind::Value: database_->store(change.key, change.value); break;
        case Write::Kind::Erase: database_->erase(change.key); break;
        case Write::Kind::Row: database_->setRow(change.key, change.id, change.bytes); break;
        case Write::Kind::EraseRow: database_->deleteRow(change.key, change.id); break;
        }
        return;
    }
    waiting.remember(change);
    if (waiting.recording) {
        waiting.recording->push_back(std::move(change));
    } else {
        // Plain writes in a row are one change: flush() commits them together.
        if (waiting.changes.empty() || waiting.changes.back().body || !waiting.changes.back().name.empty())
            waiting.changes.emplace_back();
        waiting.changes.back().writes.push_back(std::move(change));
        waiting.journalHoldsAll = false;
    }
    if (observer_) observer_(false);
}

void UserDefault::setBoolForKey(const std::string& key, bool value)
{
    write({Write::Kind::Value, key, 0, Stored{Slot::Bool, value ? 1 : 0, {}}, {}});
}

void UserDefault::setIntegerForKey(const std::string& key, int value)
{
    write({Write::Kind::Value, key, 0, Stored{Slot::Integer, value, {}}, {}});
}

void UserDefault::setFloatForKey(const std::string& key, float value)
{
    // The 32-bit pattern, not a REAL: SQLite turns NaN into NULL, and the bits keep -0.0f and payloads.
    write({Write::Kind::Value, key, 0, Stored{Slot::Float, bitsFromFloat(value), {}}, {}});
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value)
{
    write({Write::Kind::Value, key, 0, Stored{Slot::String, 0, value}, {}});
}

void UserDefault::deleteValueForKey(const std::string& key)
{
    write({Write::Kind::Erase, key, 0, {}, {}});
}

bool UserDefault::acceptsTable(const std::string& table) const
{
    // SQLite cannot bind a table name as a parameter, so names are checked before any blob call
    // passes one on. To the caller, a refused read looks like a missing row or an empty table.
    if (SettingsDatabase::isTableName(table)) return true;
    log(LogPriority::Error, kLogTag, "settings: table name '%s' refused (letters, digits and _ only, not reserved)",
        table.c_str());
    return false;
}

void UserDefault::setBlob(const std::string& table, int64_t id, const std::string& bytes)
{
    if (!acceptsTable(table)) return;
    write({Write::Kind::Row, table, id, {}, bytes});
}

void UserDefault::deleteBlob(const std::string& table, int64_t id)
{
    if (!acceptsTable(table)) return;
    write({Write::Kind::EraseRow, table, id, {}, {}});
}

// ---- changes ----

void UserDefault::runInMemory(const std::function<void()>& body, std::vector<Write>& writes)
{
    // Keeps the depth right, and takes back what the body wrote in memory, if `body` throws.
    struct Running {
        UserDefault& store;
        std::vector<Write>* outer;
        decltype(Waiting::values) values;
        decltype(Waiting::rows) rows;
        int exceptions = std::uncaught_exceptions();
        Running(UserDefault& s, std::vector<Write>& writes)
            : store(s), outer(s.waiting_->recording), values(s.waiting_->values), rows(s.waiting_->rows)
        {
            ++store.transactDepth_;
            store.waiting_->recording = &writes;
        }
        ~Running()
        {
            --store.transactDepth_;
            store.waiting_->recording = outer;
            if (std::uncaught_exceptions() > exceptions) {
                store.waiting_->values = std::move(values);
                store.waiting_->rows = std::move(rows);
            }
        }
    };
    Running running(*this, writes);
    body();
}

bool UserDefault::transact(const std::function<void()>& body)
{
    if (transactDepth_ > 0 || waiting_->writing) {
        body();
        return true;
    }
    Waiting::Change change;
    change.body = body;
    runInMemory(body, change.writes);
    waiting_->changes.push_back(std::move(change));
    waiting_->journalHoldsAll = false;
    flush();
    return waiting_->changes.empty() && !waiting_->lastRefused;
}

void UserDefault::defineChange(const std::string& name, Change apply)
{
    definedChanges()[name] = std::move(apply);
    if (gInstance) gInstance->runDefinedChanges();
}

bool UserDefault::reopenFile(int busyMilliseconds)
{
    auto file = std::make_unique<SettingsDatabase>();
    std::string error;
    if (file->open(getFilePath(), error, busyMilliseconds) != SettingsDatabase::OpenResult::Opened) return false;
    file->setBusyTimeout(kFrameBusyMs);
    database_ = std::move(file);
    inMemory_ = false;
    // What went to memory goes to the file now, each change run again on what the file holds.
    Waiting& waiting = *waiting_;
    std::vector<Waiting::Change> changes = std::move(waiting.onlyInMemory);
    waiting.onlyInMemory.clear();
    for (Waiting::Change& change : waiting.changes) changes.push_back(std::move(change));
    waiting.changes = std::move(changes);
    waiting.values.clear();
    waiting.rows.clear();
    for (const Waiting::Change& change : waiting.changes) {
        for (const Write& each : change.writes) waiting.remember(each);
    }
    waiting.journalHoldsAll = false;
    log(LogPriority::Info, kLogTag, "settings %s: the file can be used again; %zu changes of this launch go to it",
        getFilePath().c_str(), waiting.changes.size());
    return true;
}

void UserDefault::runDefinedChanges()
{
    // Changes kept by an earlier launch whose names are defined now: what they write is read from now on.
    for (Waiting::Change& change : waiting_->changes) {
        if (change.ranInMemory) continue;
        const auto defined = definedChanges().find(change.name);
        if (defined == definedChanges().end()) continue;
        const Change apply = defined->second;
        const std::string argument = change.argument;
        change.body = [apply, argument] { apply(argument); };
        runInMemory(change.body, change.writes);
        change.ranInMemory = true;
    }
}

bool UserDefault::change(const std::string& name, const std::string& argument)
{
    const auto defined = definedChanges().find(name);
    if (defined == definedChanges().end()) {
        log(LogPriority::Error, kLogTag, "settings: no change named '%s'", name.c_str());
        return false;
    }
    if (transactDepth_ > 0 || waiting_->writing) {
        defined->second(argument);
        return true;
    }
    Waiting::Change change;
    const Change apply = defined->second;
    change.body = [apply, argument] { apply(argument); };
    change.name = name;
    change.argument = argument;
    runInMemory(change.body, change.writes);
    waiting_->changes.push_back(std::move(change));
    waiting_->journalHoldsAll = false;
    flush();
    return waiting_->changes.empty() && !waiting_->lastRefused;
}

// ---- taking the changes to the file ----

std::size_t UserDefault::pendingChanges() const
{
    return waiting_->changes.size();
}

void UserDefault::flush()
{
    if (transactDepth_ > 0 || waiting_->writing || waiting_->changes.empty()) return;
    if (waiting_->failing && Clock::now() < waiting_->nextTry) {
        // Between tries, what a trouble keeps waiting is kept next to the store as it grows.
        if (waiting_->said && !waiting_->journalHoldsAll) keepUnwritten();
        return;
    }
    tryWrite(kFrameBusyMs);
}

void UserDefault::retryPendingWrites()
{
    if (!gInstance || gInstance->transactDepth_ > 0) return;
    const Waiting& waiting = *gInstance->waiting_;
    const Clock::time_point now = Clock::now();
    const bool toWrite = !waiting.changes.empty() && now >= waiting.nextTry;
    const bool toReopen = gInstance->inMemory_ && !waiting.onlyInMemory.empty() && now >= waiting.nextReopen;
    if (toWrite || toReopen) gInstance->tryWrite(kFrameBusyMs);
}

bool UserDefault::writePending(int busyMilliseconds)
{
    if (transactDepth_ > 0 || waiting_->writing) return false;
    return tryWrite(busyMilliseconds);
}

bool UserDefault::tryWrite(int busyMilliseconds)
{
    if (writeOnce(busyMilliseconds)) return true;
    // A full disk, or a file-size limit, may be the write-ahead log's own size: emptied into the
    // main file it takes no room, and the same changes may fit then.
    if (waiting_->changes.empty() || inMemory_ || !SettingsDatabase::isOutOfRoom(database_->lastCode())) return false;
    if (!database_->checkpoint()) return false;
    return writeOnce(busyMilliseconds);
}

bool UserDefault::writeOnce(int busyMilliseconds)
{
    Waiting& waiting = *waiting_;
    if (inMemory_ && Clock::now() >= waiting.nextReopen && !reopenFile(busyMilliseconds))
        waiting.nextReopen = Clock::now() + kFailedRetry;
    if (waiting.changes.empty()) return !inMemory_;
    // A change of an earlier launch waits for its name's definition, and keeps those after it waiting.
    for (const Waiting::Change& change : waiting.changes) {
        if (!change.ranInMemory) return false;
    }
    const std::string path = getFilePath();
    const auto failed = [&](int code, const std::string& error) {
        waiting.writing = false;
        database_->rollback();
        database_->setBusyTimeout(kFrameBusyMs);
        const Clock::time_point now = Clock::now();
        const bool busy = SettingsDatabase::isBusy(code);
        if (!waiting.failing) waiting.since = now;
        waiting.failing = true;
        waiting.nextTry = now + (busy ? kBusyRetry : kFailedRetry);
        if (!waiting.said && !waiting.quitting && (!busy || now - waiting.since >= kBusyWorthALine)) {
            // A trouble that comes back (a disk at its limit, filled again) was said the first time.
            if (waiting.troublesSaid.insert(code & 0xff).second) {
                log(LogPriority::Error, kLogTag,
                    "settings %s: %s; %zu changes wait in memory and are written at the next chance", path.c_str(),
                    error.c_str(), waiting.changes.size());
                waiting.announced = true;
            }
            waiting.said = true;
        }
        if (waiting.said && !waiting.journalHoldsAll) keepUnwritten();
        return false;
    };

    waiting.lastRefused = false;
    database_->setBusyTimeout(busyMilliseconds);
    if (!database_->begin()) return failed(database_->lastCode(), database_->lastError());
    waiting.writing = true;
    std::vector<std::size_t> refused;
    for (std::size_t index = 0; index < waiting.changes.size(); ++index) {
        const Waiting::Change& change = waiting.changes[index];
        if (!database_->savepoint()) return failed(database_->lastCode(), database_->lastError());
        if (change.body) {
            change.body();
        } else {
            for (const Write& each : change.writes) write(each);
        }
        if (!database_->hasFailed()) {
            database_->releaseSavepoint();
            continue;
        }
        const int code = database_->lastCode();
        const std::string error = database_->lastError();
        if (SettingsDatabase::isPassing(code) || !database_->rollbackToSavepoint()) return failed(code, error);
        // The file will never take it: the others go on without it.
        log(LogPriority::Error, kLogTag, "settings %s: %s; that change is dropped", path.c_str(), error.c_str());
        refused.push_back(index);
    }
    if (!waiting.journalId.empty()) database_->store(kUnwrittenKey, Stored{Slot::String, 0, waiting.journalId});
    waiting.writing = false;
    if (database_->hasFailed() || !database_->commit()) return failed(database_->lastCode(), database_->lastError());
    database_->setBusyTimeout(kFrameBusyMs);

    const bool wasSaid = waiting.announced;
    if (gCopiedWhole) {
        for (const Waiting::Change& change : waiting.changes) {
            if (!change.madeAgain) waiting.unsynced.push_back(change);
        }
    }
    if (inMemory_) {
        for (Waiting::Change& change : waiting.changes) waiting.onlyInMemory.push_back(std::move(change));
    }
    waiting.lastRefused = !refused.empty() && refused.back() + 1 == waiting.changes.size();
    waiting.clear();
    waiting.failing = false;
    waiting.said = false;
    waiting.announced = false;
    if (!waiting.journalId.empty() && !inMemory_) {
        std::error_code ignored;
        std::filesystem::remove(path + kUnwrittenSuffix, ignored);
        waiting.journalId.clear();
    }
    if (wasSaid) log(LogPriority::Info, kLogTag, "settings %s: the changes that waited are written", path.c_str());
    // The host put the file in place itself: what was made again on it is its to store.
    if (observer_ && !waiting.reloading) observer_(true);
    return true;
}

bool UserDefault::inTransaction() const
{
    return transactDepth_ > 0 || waiting_->writing || !waiting_->changes.empty();
}

std::size_t UserDefault::getUnsyncedCommits() const
{
    return waiting_->unsynced.size();
}

void UserDefault::markSynced(std::size_t commits)
{
    std::vector<Waiting::Change>& unsynced = waiting_->unsynced;
    unsynced.erase(unsynced.begin(),
                   unsynced.begin() + static_cast<std::ptrdiff_t>(std::min(commits, unsynced.size())));
}

bool UserDefault::reload()
{
    if (inTransaction()) return false;
    Waiting& waiting = *waiting_;
    database_->close();
    inMemory_ = false;
    open();
    database_->setBusyTimeout(kFrameBusyMs);
    for (Waiting::Change change : waiting.unsynced) {
        change.madeAgain = true;
        for (const Write& each : change.writes) waiting.remember(each);
        waiting.changes.push_back(std::move(change));
    }
    waiting.reloading = true;
    tryWrite(kFrameBusyMs);
    waiting.reloading = false;
    return true;
}

// ---- the file of unwritten changes ----
//   rolvena unwritten settings 1 <id>
//   n <name bytes> <argument bytes>          a change kept by name, then its name and argument and "\n"
//   g <writes>                               a change of plain writes, then that many lines:
//   w <kind> <key bytes> <id> <slot> <integer> <bytes>   then the key, the bytes and "\n"

bool UserDefault::keepUnwritten()
{
    Waiting& waiting = *waiting_;
    const std::string path = getFilePath() + kUnwrittenSuffix;
    const std::string id = newJournalId();
    std::ostringstream out;
    out << kUnwrittenHeader << ' ' << id << '\n';
    for (const std::vector<Waiting::Change>* list : {&waiting.onlyInMemory, &waiting.changes}) {
        for (const Waiting::Change& change : *list) {
            if (!change.name.empty()) {
                out << "n " << change.name.size() << ' ' << change.argument.size() << '\n'
                    << change.name << change.argument << '\n';
                continue;
            }
            out << "g " << change.writes.size() << '\n';
            for (const Write& each : change.writes) {
                const std::string& bytes = each.kind == Write::Kind::Row ? each.bytes : each.value.text;
                out << "w " << static_cast<char>(each.kind) << ' ' << each.key.size() << ' ' << each.id << ' '
                    << static_cast<int>(each.value.slot) << ' ' << each.value.integer << ' ' << bytes.size() << '\n'
                    << each.key << bytes << '\n';
            }
        }
    }
    const std::string text = out.str();
    const std::string temporary = path + ".new";
    // Plain write(2) calls: a full disk or a file-size limit says so at once, nothing is buffered.
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool kept = file >= 0;
    for (std::size_t done = 0; kept && done < text.size();) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        kept = wrote > 0 || (wrote < 0 && errno == EINTR);
        if (wrote > 0) done += static_cast<std::size_t>(wrote);
    }
    if (file >= 0 && ::close(file) != 0) kept = false;
    std::error_code error;
    if (kept) std::filesystem::rename(temporary, path, error);
    if (!kept || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    waiting.journalId = id;
    waiting.journalHoldsAll = true;
    return true;
}

namespace {

/// Reads exactly `size` bytes after the current position.
bool readBytes(std::istream& in, std::size_t size, std::string& out)
{
    out.assign(size, '\0');
    return size == 0 || static_cast<bool>(in.read(out.data(), static_cast<std::streamsize>(size)));
}

}  // namespace

void UserDefault::loadUnwritten()
{
    // A store in memory takes them too, and keeps them for the file again at the quit.
    const std::string path = getFilePath() + kUnwrittenSuffix;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    Waiting& waiting = *waiting_;
    std::vector<Waiting::Change> changes;
    std::string header;
    std::string id;
    bool readable = static_cast<bool>(std::getline(in, header));
    const std::string prefix = std::string(kUnwrittenHeader) + " ";
    readable = readable && header.rfind(prefix, 0) == 0 && header.size() > prefix.size();
    if (readable) id = header.substr(prefix.size());
    constexpr std::size_t kMaxBytes = std::size_t{64} << 20;  // far more than a session writes
    const auto sizeOk = [&](std::size_t size) { return size <= kMaxBytes; };
    std::string tag;
    while (readable && in >> tag) {
        Waiting::Change change;
        if (tag == "n") {
            std::size_t nameSize = 0;
            std::size_t argumentSize = 0;
            readable = in >> nameSize >> argumentSize && sizeOk(nameSize) && sizeOk(argumentSize) && in.get() == '\n' &&
                       readBytes(in, nameSize, change.name) && readBytes(in, argumentSize, change.argument) &&
                       in.get() == '\n' && !change.name.empty();
            change.ranInMemory = false;
        } else if (tag == "g") {
            std::size_t count = 0;
            readable = in >> count && count <= kMaxBytes && in.get() == '\n';
            for (std::size_t i = 0; readable && i < count; ++i) {
                Write each;
                std::string word;
                char kind = 0;
                int slot = 0;
                std::size_t keySize = 0;
                std::size_t bytesSize = 0;
                std::string bytes;
                readable = in >> word >> kind >> keySize >> each.id >> slot >> each.value.integer >> bytesSize &&
                           word == "w" && sizeOk(keySize) && sizeOk(bytesSize) && in.get() == '\n' &&
                           readBytes(in, keySize, each.key) && readBytes(in, bytesSize, bytes) && in.get() == '\n';
                readable = readable && (kind == 'v' || kind == 'e' || kind == 'r' || kind == 'x') && slot >= 1 &&
                           slot <= 4 && !each.key.empty();
                each.kind = static_cast<Write::Kind>(kind);
                each.value.slot = static_cast<Slot>(slot);
                (each.kind == Write::Kind::Row ? each.bytes : each.value.text) = bytes;
                const bool row = each.kind == Write::Kind::Row || each.kind == Write::Kind::EraseRow;
                if (readable && row && !SettingsDatabase::isTableName(each.key)) readable = false;
                change.writes.push_back(std::move(each));
            }
        } else {
            readable = false;
        }
        changes.push_back(std::move(change));
    }
    in.close();
    if (!readable) {
        const std::string movedTo = moveAside(path);
        log(LogPriority::Error, kLogTag, "settings %s: not a file of unwritten changes; moved aside to %s",
            path.c_str(), movedTo.empty() ? "(nowhere: it could not be moved)" : movedTo.c_str());
        return;
    }
    std::error_code ignored;
    const std::optional<Stored> written = database_->lookup(kUnwrittenKey);
    if (written && written->slot == Slot::String && written->text == id) {
        std::filesystem::remove(path, ignored);  // written by the launch that was killed before removing it
        return;
    }
    log(LogPriority::Info, kLogTag, "settings %s: %zu changes that an earlier launch could not write are written now",
        getFilePath().c_str(), changes.size());
    for (Waiting::Change& change : changes) {
        for (const Write& each : change.writes) waiting.remember(each);
        waiting.changes.push_back(std::move(change));
    }
    runDefinedChanges();
    waiting.journalId = id;
    waiting.journalHoldsAll = true;
    tryWrite(kFrameBusyMs);
}

}  // namespace engine
