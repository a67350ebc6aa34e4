/*
 * Writes settings and rows through the store, then reads them back from the same store, after a
 * reopen, or over a second raw SQLite connection, which sees only what has been committed. That
 * contrast is how the tests tell a change held in memory from one in the file. Locks are staged by
 * leaving a transaction open on the raw connection, and damage by writing the file while no store
 * is open. Tests that need a kill or a file-size limit fork before the parent opens its store, and
 * wait for the child before they look at the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "UserDefaultFixture.h"

using engine::UserDefault;

namespace {

// Floats are compared as bits because == says a NaN differs from itself and that -0.0 equals 0.0.
// The copy through memcpy keeps the bits without breaking the aliasing rules.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Must not contain 42, the default expectAll reads with, or a lost value would pass as a stored
// one.
const int kInts[] = {0, -1, 1, INT_MIN, INT_MAX};
// Kept as bits because the bits also make the key: 0.0f goes under "float.0" and -0.0f under
// "float.2147483648", so the two zeros do not overwrite each other.
const uint32_t kFloatBits[] = {
    bitsOf(0.0f),
    bitsOf(-0.0f),
    bitsOf(0.1f),
    bitsOf(-1234.5678f),
    bitsOf(std::numeric_limits<float>::denorm_min()),
    bitsOf(std::numeric_limits<float>::max()),
    bitsOf(std::numeric_limits<float>::infinity()),
    0x7fc12345u,  // a quiet NaN with a payload
    0xffbfffffu,  // a negative signalling NaN
};
// The empty string must come back as a stored value, not as the default. The quotes and percent
// signs would show if a value were pasted into SQL text or used as a format.
const std::string kStrings[] = {
    "",
    "plain",
    "日本語のテキスト、ひらがなとカタカナ",
    "emoji \xF0\x9F\x9A\xB2\xF0\x9F\x8F\x81 end",
    std::string(10000, 'x'),
    "quote ' and \" and %s %d",
};

// Leaves the values unflushed, so the caller decides whether they are next read from the open
// store or after a reopen. The keys must match those built in expectAll.
void writeAll(UserDefault* store)
{
    store->setBoolForKey("bool.true", true);
    store->setBoolForKey("bool.false", false);
    for (int i : kInts) store->setIntegerForKey("int." + std::to_string(i), i);
    for (uint32_t bits : kFloatBits) store->setFloatForKey("float." + std::to_string(bits), floatOf(bits));
    for (std::size_t i = 0; i < std::size(kStrings); ++i)
        store->setStringForKey("string." + std::to_string(i), kStrings[i]);
}

// Each read passes a default that differs from the stored value, so a missing key fails instead of
// passing by luck. `when` tells which stage of the test failed.
void expectAll(UserDefault* store, const char* when)
{
    EXPECT_TRUE(store->getBoolForKey("bool.true", false)) << when;
    EXPECT_FALSE(store->getBoolForKey("bool.false", true)) << when;
    for (int i : kInts) EXPECT_EQ(store->getIntegerForKey("int." + std::to_string(i), 42), i) << when;
    for (uint32_t bits : kFloatBits) {
        EXPECT_EQ(bitsOf(store->getFloatForKey("float." + std::to_string(bits), 42.0f)), bits)
            << when << ": bits " << std::hex << bits;
    }
    for (std::size_t i = 0; i < std::size(kStrings); ++i)
        EXPECT_EQ(store->getStringForKey("string." + std::to_string(i), "default"), kStrings[i]) << when;
}

TEST_F(UserDefaultTest, ValuesReadBackExactlyBeforeAndAfterReopening)
{
    // The first check runs before the flush, so the store has to answer from changes it may not
    // have committed yet.
    UserDefault* store = UserDefault::getInstance();
    writeAll(store);
    expectAll(store, "unflushed, same store");
    store->flush();
    expectAll(reopen(), "after reopening");
}

// The rehearsal works on a scratch store in memory: the open store and its file are left as they are.
TEST_F(UserDefaultTest, ARehearsedOpenLeavesTheStoreAndItsFolderAlone)
{
    UserDefault* store = UserDefault::getInstance();
    writeAll(store);
    // Sorted because a directory is listed in no fixed order, and the two lists are compared
    // whole.
    const auto names = [this] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) found.push_back(entry.path().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    // Taken after the store has opened and been written to, so the files it makes beside the main
    // one are in both lists and only a file left by the rehearsal would differ.
    const std::vector<std::string> before = names();
    UserDefault::rehearseCheck();
    UserDefault::rehearseOpen();
    EXPECT_EQ(names(), before);
    expectAll(store, "after a rehearsal, same store");
    store->flush();
    expectAll(reopen(), "after a rehearsal and reopening");
}

TEST_F(UserDefaultTest, MissingAndDeletedKeysReadAsTheDefault)
{
    UserDefault* store = UserDefault::getInstance();
    EXPECT_TRUE(store->getBoolForKey("none", true));
    EXPECT_EQ(store->getIntegerForKey("none", -7), -7);
    EXPECT_EQ(store->getFloatForKey("none", 2.5f), 2.5f);
    EXPECT_EQ(store->getStringForKey("none", "fallback"), "fallback");
    EXPECT_EQ(store->getIntegerForKey("none"), 0);

    // Set and deleted without a flush between, so the delete has to win over a change that may
    // still be waiting. The default -1 is neither the old value nor the plain default 0.
    store->setIntegerForKey("gone", 5);
    store->deleteValueForKey("gone");
    store->flush();
    EXPECT_EQ(reopen()->getIntegerForKey("gone", -1), -1);
}

TEST_F(UserDefaultTest, ClosingFlushesAndCommitsGoToTheWriteAheadLog)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("score", 1234);
    store->flush();
    // Checked while the store is open: SQLite normally removes the log when the last connection
    // closes.
    EXPECT_TRUE(std::filesystem::exists(file + "-wal"));
    // Deliberately not flushed: reopen() closes the store first, and that close must write the
    // value.
    store->setStringForKey("name", "unflushed until closed");
    EXPECT_EQ(reopen()->getStringForKey("name"), "unflushed until closed");
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("score"), 1234);
}

TEST_F(UserDefaultTest, FlushedValuesSurviveSigkill)
{
    // Forked while the parent has no store open, since an SQLite connection must not be carried
    // across a fork.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child opens its own store (the parent has none open), commits, and dies at once.
        UserDefault* store = UserDefault::getInstance();
        store->setIntegerForKey("flushed.int", 98765);
        store->setStringForKey("flushed.text", "走る");
        store->setFloatForKey("flushed.float", -0.0f);
        store->flush();
        store->setIntegerForKey("unflushed", 5);
        // SIGKILL cannot be caught, so no destructor or closing flush runs: what the parent finds
        // was put in the file before this line.
        kill(getpid(), SIGKILL);
        _exit(1);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Proves the child died by the signal; had it reached _exit(1), the test would say nothing
    // about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    // Starts before the store opens, so trouble met while taking over the dead child's log would
    // be recorded.
    const LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getIntegerForKey("flushed.int"), 98765);
    EXPECT_EQ(store->getStringForKey("flushed.text"), "走る");
    EXPECT_EQ(bitsOf(store->getFloatForKey("flushed.float", 1.0f)), bitsOf(-0.0f));
    // An unflushed set may or may not have reached the file; either way the store is intact.
    const int unflushed = store->getIntegerForKey("unflushed", -1);
    EXPECT_TRUE(unflushed == 5 || unflushed == -1) << unflushed;
    EXPECT_TRUE(log.entries().empty()) << assets_test::joined(log);
    EXPECT_TRUE(brokenCopies().empty());
}

TEST_F(UserDefaultTest, DamagedFilesAreMovedAsideWithTheirBytes)
{
    const std::string garbage = std::string("this is not a database\n") + std::string(5000, '\x5a');
    // Both files are put in place while no store is open, so the next getInstance() is the first
    // to meet them.
    dir.write("settings.sqlite", garbage);
    dir.write("settings.sqlite-wal", "stale log");

    const LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    EXPECT_NE(log.entries()[0].text.find("moved aside"), std::string::npos) << log.entries()[0].text;

    const auto broken = brokenCopies();
    ASSERT_EQ(broken.size(), 2u);  // the file and its log, under one stem
    // The folder may list the two in either order. The log's name is the main copy's name plus
    // "-wal", so the shorter one is the main file.
    const std::string& moved = broken[0].size() < broken[1].size() ? broken[0] : broken[1];
    EXPECT_EQ(assets_test::readFile(moved), garbage);
    EXPECT_EQ(assets_test::readFile(moved + "-wal"), "stale log");
    EXPECT_NE(log.entries()[0].text.find(moved), std::string::npos);

    // The store must be usable at once on a new file, not just survive the damage.
    store->setIntegerForKey("fresh", 1);
    store->flush();
    EXPECT_EQ(reopen()->getIntegerForKey("fresh"), 1);
}

TEST_F(UserDefaultTest, AForeignSchemaIsMovedAsideToo)
{
    sqlite3* db = nullptr;
    // A sound database that SQLite opens without complaint; only the shape of its settings table
    // is wrong, so the store has to notice that itself.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE settings (key TEXT, value TEXT); INSERT INTO settings VALUES ('a', 'b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the store opens, so the file is judged by its schema and not by another
    // connection on it.
    sqlite3_close(db);

    const LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    EXPECT_EQ(brokenCopies().size(), 1u);
    // The foreign row is not carried over: the key reads as its default.
    EXPECT_EQ(store->getStringForKey("a", "fresh"), "fresh");
}

TEST_F(UserDefaultTest, TwoBreakagesInOneSecondKeepBothCopies)
{
    // The two rounds normally take far less than a second, so a name made from the time alone
    // would clash and one copy would be lost.
    for (const char* content : {"first garbage file", "second garbage file"}) {
        // In the second round this closes the new store opened by the first, before its file is
        // overwritten with garbage.
        UserDefault::destroyInstance();
        dir.write("settings.sqlite", content);
        const LogCapture log;
        UserDefault::getInstance();
    }
    std::vector<std::string> contents;
    for (const std::string& name : brokenCopies()) contents.push_back(assets_test::readFile(name));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage file", "second garbage file"}));
}

/// A second connection to the settings file, as another program (or copy of the game) has.
class RawConnection {
public:
    // Sets no busy timeout, so a statement that meets a lock fails at once instead of waiting.
    explicit RawConnection(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    // Closing also rolls back a transaction left open, which frees its lock.
    ~RawConnection() { sqlite3_close(db_); }
    // A copy would close the same connection twice.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    // Returns SQLite's result code. A BEGIN run here holds its lock across later calls, until a
    // COMMIT on this same object.
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    /// The committed value of a setting, or "absent".
    std::string value(const std::string& key)
    {
        sqlite3_stmt* statement = nullptr;
        // Numbers come back as text too, so a stored 21 reads as "21". If the query cannot be
        // prepared, the statement stays null, SQLite refuses the calls on it and the answer is
        // "absent".
        sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::string result = "absent";
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Ends the read as well, so the next call sees commits made since. The text had to be
        // copied before this, as it belongs to the statement.
        sqlite3_finalize(statement);
        return result;
    }
    std::vector<std::string> tables()
    {
        std::vector<std::string> names;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &statement,
                           nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

TEST_F(UserDefaultTest, OnlyTheOutermostTransactCommits)
{
    UserDefault* store = UserDefault::getInstance();
    int commits = 0;
    // Counts only the events that report a commit; the others call the observer with false.
    store->setWriteObserver([&](bool committed) { commits += committed ? 1 : 0; });
    RawConnection other(file);
    const bool committed = store->transact([&] {
        store->setIntegerForKey("a", 1);
        store->flush();
        // The inner call returns true although nothing is committed yet: it reports that its body
        // succeeded, and the commit is left to the outer one.
        EXPECT_TRUE(store->transact([&] {
            store->setIntegerForKey("b", 2);
            store->flush();
        }));
        EXPECT_EQ(store->getIntegerForKey("b"), 2) << "the body reads its own writes";
        // In write-ahead mode a reader is not blocked by the open transaction and sees the last
        // committed state, so "absent" proves both changes are still uncommitted.
        EXPECT_EQ(other.value("a"), "absent") << "flush inside a body committed early";
        EXPECT_EQ(other.value("b"), "absent") << "a nested transact committed early";
    });
    EXPECT_TRUE(committed);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(other.value("a"), "1");
    EXPECT_EQ(other.value("b"), "2");
}

TEST_F(UserDefaultTest, ATransactWithAFailedWriteChangesNothing)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("kept", 1);
    store->flush();
    // A table of the name with a column our rows leave empty: the row write fails mid-body.
    RawConnection other(file);
    ASSERT_EQ(other.exec("CREATE TABLE runs (id INTEGER PRIMARY KEY, data BLOB NOT NULL, extra NOT NULL)"), SQLITE_OK);

    const LogCapture log;
    // The failing row stands between two good settings: the one before it must be undone, and the
    // one after it must not slip through. The single error line shows the failure is reported
    // once.
    EXPECT_FALSE(store->transact([&] {
        store->setIntegerForKey("kept", 2);
        store->setBlob("runs", 1, "row");
        store->setIntegerForKey("after", 3);
    }));
    EXPECT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    // Asked of the store and, two lines down, of the file: both must be back at 1, or the game
    // would go on with a value that was never saved.
    EXPECT_EQ(store->getIntegerForKey("kept"), 1);
    EXPECT_EQ(store->getIntegerForKey("after", -1), -1);
    EXPECT_EQ(other.value("kept"), "1");
    // The store goes on working after the rollback.
    EXPECT_TRUE(store->transact([&] { store->setIntegerForKey("kept", 4); }));
    EXPECT_EQ(reopen()->getIntegerForKey("kept"), 4);
}

// Another program holds the write lock: the change is read back at once, waits in memory without
// a word (a lock held for a moment is no trouble), and once the lock goes its body runs again on
// what the file holds then, so the other program's write is kept too.
TEST_F(UserDefaultTest, ATransactThatMeetsALockWaitsAndIsMergedWhenItGoes)
{
    UserDefault* store = UserDefault::getInstance();
    int commits = 0;
    store->setWriteObserver([&](bool committed) { commits += committed ? 1 : 0; });
    store->setIntegerForKey("count", 7);
    store->flush();
    RawConnection other(file);
    // IMMEDIATE takes the write lock straight away, without waiting for the first write.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(other.exec("UPDATE settings SET value = 20 WHERE key = 'count'"), SQLITE_OK);

    const LogCapture log;
    // The body sees the committed 7, not the other program's uncommitted 20, and so makes 8. It
    // captures the pointer by value because it is kept and run again after this statement is over.
    EXPECT_FALSE(store->transact([store] { store->setIntegerForKey("count", store->getIntegerForKey("count") + 1); }));
    store->setStringForKey("name", "after");
    store->flush();
    EXPECT_EQ(store->getIntegerForKey("count"), 8);
    EXPECT_EQ(store->getStringForKey("name"), "after");
    // Two changes wait: the transact and the lone setter.
    EXPECT_EQ(store->pendingChanges(), 2u);
    EXPECT_FALSE(store->writePending(0));
    EXPECT_EQ(commits, 1);

    ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    // The body now runs on the committed 20 and gives 21; writing the remembered 8 would have lost
    // the other program's change. Both waiting changes share one commit, so the count goes from 1
    // to 2.
    EXPECT_TRUE(store->writePending(0));
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(other.value("count"), "21");
    EXPECT_EQ(other.value("name"), "after");
    EXPECT_EQ(store->getIntegerForKey("count"), 21);
    EXPECT_TRUE(log.entries().empty()) << assets_test::joined(log);
}

// The lock outlasts the quit: the changes go to a file next to the store, in one line, and the next
// launch writes them, a change kept by name running again on what the file holds by then. A kill
// between writing them and removing that file does not write them twice.
TEST_F(UserDefaultTest, WhatTheQuitCannotWriteTheNextLaunchWritesOnce)
{
    // A lambda cannot be saved to a file, but a name and an argument can. The body asks for the
    // store itself because it may run in a later instance than the one that took the change.
    UserDefault::defineChange("test.add", [](const std::string& argument) {
        UserDefault* store = UserDefault::getInstance();
        store->setIntegerForKey("plays", store->getIntegerForKey("plays") + std::stoi(argument));
    });
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("plays", 1);
    store->flush();
    const std::string unwritten = file + "-unwritten";
    {
        // The scope keeps the lock through the quit, then closes this connection before the next
        // launch.
        RawConnection other(file);
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        ASSERT_EQ(other.exec("UPDATE settings SET value = 10 WHERE key = 'plays'"), SQLITE_OK);
        EXPECT_FALSE(store->change("test.add", "5"));
        // The length 13 takes in the inner zero byte, the newline and the literal's closing zero,
        // so saving by line or by C string would lose part of the value.
        store->setStringForKey("name", std::string("bytes\0\n kept", 13));
        store->flush();
        // Read back at once as 1 + 5, although the file still holds 1 and the other program has an
        // uncommitted 10.
        EXPECT_EQ(store->getIntegerForKey("plays"), 6);
        const LogCapture log;
        UserDefault::destroyInstance();
        EXPECT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
        EXPECT_TRUE(log.contains(unwritten)) << assets_test::joined(log);
        ASSERT_TRUE(std::filesystem::exists(unwritten));
        ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
    }
    // Saved now, because the next open removes the file and the last part of the test needs its
    // bytes again.
    const std::string kept = assets_test::readFile(unwritten);

    store = UserDefault::getInstance();
    EXPECT_EQ(store->pendingChanges(), 0u);
    EXPECT_FALSE(std::filesystem::exists(unwritten));
    // The change ran again on the other program's 10, giving 15; the 6 seen before the quit is not
    // written.
    EXPECT_EQ(RawConnection(file).value("plays"), "15");
    EXPECT_EQ(store->getStringForKey("name"), std::string("bytes\0\n kept", 13));

    UserDefault::destroyInstance();
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // store opens. A second run of the change would make 20 instead of 15.
    std::ofstream(unwritten, std::ios::binary) << kept;  // as if killed before removing it
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("plays"), 15);
    EXPECT_FALSE(std::filesystem::exists(unwritten));
}

// Under a file-size limit the write-ahead log reaches it long before the data does: the store
// empties the log into the main file and the writes go on, every one of them committed.
TEST_F(UserDefaultTest, ALogAtTheFileSizeLimitIsEmptiedAndTheWritesGoOn)
{
    constexpr int kWrites = 120;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        UserDefault* store = UserDefault::getInstance();  // meets the limit as a full disk from now on
        // 64 KiB for each file. The writes add up to 120 × 3000 = 360000 bytes, far over that,
        // while the four rows that remain need only 12000, so the data fits if the log is emptied
        // on the way.
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        int waiting = 0;
        for (int i = 0; i < kWrites; ++i) {
            store->setBlob("runs", i % 4, std::string(3000, static_cast<char>('a' + i % 26)));
            store->flush();
            // Counts the rounds in which a flush left something waiting; one is enough to fail the
            // child.
            waiting += store->pendingChanges() > 0;
        }
        // Leaves without closing the store, so the parent finds what the flushes committed and not
        // what a quit would have added.
        _exit(waiting == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The last four writes, 116 to 119, fall on rows 0 to 3 and hold the letters m to p. The
    // parent can read them freely, as the limit applied to the child alone.
    for (int i = kWrites - 4; i < kWrites; ++i) {
        const bool last =
            UserDefault::getInstance()->getBlob("runs", i % 4) == std::string(3000, static_cast<char>('a' + i % 26));
        EXPECT_TRUE(last) << "row " << i % 4 << " is not its last write";
    }
}

TEST_F(UserDefaultTest, RowsOfNamedTablesRoundTripInIdOrder)
{
    // The length is given because the value holds a zero byte, where a plain C string would end.
    const std::string binary("a\0b\xff\x01", 5);
    const std::string big(100000, '\x7f');
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getBlob("runs", 1), std::nullopt) << "no table yet";
    EXPECT_TRUE(store->getBlobIds("runs").empty());
    store->setBlob("runs", 5, "first");
    store->setBlob("runs", -3, binary);
    // An empty row is still a row: it must read as "" and keep its id in the list, unlike the
    // missing id 6.
    store->setBlob("runs", 100, "");
    store->setBlob("other_runs", 5, big);
    store->setBlob("runs", 5, "replaced");
    store->setIntegerForKey("beside", 9);
    store->flush();

    for (const char* when : {"same store", "after reopening"}) {
        SCOPED_TRACE(when);
        // Ordered as numbers, not by time of writing: 5 was written first and -3 second.
        EXPECT_EQ(store->getBlobIds("runs"), (std::vector<int64_t>{-3, 5, 100}));
        EXPECT_EQ(store->getBlob("runs", 5), "replaced");
        EXPECT_EQ(store->getBlob("runs", -3), binary);
        EXPECT_EQ(store->getBlob("runs", 100), "");
        EXPECT_EQ(store->getBlob("runs", 6), std::nullopt);
        EXPECT_EQ(store->getBlob("other_runs", 5), big);
        EXPECT_EQ(store->getIntegerForKey("beside"), 9);
        // The old pointer is replaced because reopening destroys that store; the deletes after the
        // loop use the newest one.
        store = reopen();
    }
    store->deleteBlob("runs", -3);
    // Neither this row nor the table on the next line exists; such deletes must leave the other
    // rows alone.
    store->deleteBlob("runs", 42);
    store->deleteBlob("never_made", 1);
    store->flush();
    EXPECT_EQ(reopen()->getBlobIds("runs"), (std::vector<int64_t>{5, 100}));
}

TEST_F(UserDefaultTest, TableNamesOutsideTheRuleAreRefused)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("beside", 9);
    store->flush();
    // Covers an empty name, a leading digit, characters that would break out of a name in SQL, and
    // a letter outside ASCII. "SETTINGS" is there because SQLite ignores case in table names, and
    // the sqlite_ prefix is reserved for its own tables.
    const char* refused[] = {"",         "9runs",    "runs-2",        "runs\"x",      "runs; DROP TABLE settings",
                             "settings", "SETTINGS", "sqlite_master", "sqlite_stat1", "r\xc3\xa4tsel"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        const LogCapture log;
        store->setBlob(name, 1, "x");
        store->deleteBlob(name, 1);
        EXPECT_EQ(store->getBlob(name, 1), std::nullopt);
        EXPECT_TRUE(store->getBlobIds(name).empty());
        // One error for each of the four calls, so reads are refused as loudly as writes.
        EXPECT_EQ(assets_test::errorLines(log).size(), 4u) << assets_test::joined(log);
    }
    store->setBlob("_Runs_2", 1, "x");
    store->flush();
    // The raw list shows that no refused name made a table, while a leading underscore, capitals
    // and a later digit are allowed. The underscore sorts before lower-case letters.
    EXPECT_EQ(RawConnection(file).tables(), (std::vector<std::string>{"_Runs_2", "settings"}));
    EXPECT_EQ(reopen()->getIntegerForKey("beside"), 9);
}

}  // namespace
