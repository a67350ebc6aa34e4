#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "AssetsTestSupport.h"
#include "engine/storage/UserDefault.h"

using engine::UserDefault;

namespace {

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

/// Each test has its own settings file in a temporary folder, and no store open at the start.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefault::destroyInstance();
        file = dir / "settings.sqlite";
        UserDefault::setFilePath(file);
    }
    void TearDown() override
    {
        UserDefault::destroyInstance();
        UserDefault::setFilePath("");
    }

    static UserDefault* reopen()
    {
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }

    std::vector<std::string> brokenCopies() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("settings.sqlite.broken-", 0) == 0) names.push_back(entry.path().string());
        }
        return names;
    }

    assets_test::TempDir dir;
    std::string file;
};

const int kInts[] = {0, -1, 1, INT_MIN, INT_MAX};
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
const std::string kStrings[] = {
    "",
    "plain",
    "日本語のテキスト、ひらがなとカタカナ",
    "emoji \xF0\x9F\x9A\xB2\xF0\x9F\x8F\x81 end",
    std::string(10000, 'x'),
    "quote ' and \" and %s %d",
};

void writeAll(UserDefault* store)
{
    store->setBoolForKey("bool.true", true);
    store->setBoolForKey("bool.false", false);
    for (int i : kInts) store->setIntegerForKey("int." + std::to_string(i), i);
    for (uint32_t bits : kFloatBits) store->setFloatForKey("float." + std::to_string(bits), floatOf(bits));
    for (std::size_t i = 0; i < std::size(kStrings); ++i)
        store->setStringForKey("string." + std::to_string(i), kStrings[i]);
}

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
    UserDefault* store = UserDefault::getInstance();
    writeAll(store);
    expectAll(store, "unflushed, same store");
    store->flush();
    expectAll(reopen(), "after reopening");
}

TEST_F(UserDefaultTest, MissingAndDeletedKeysReadAsTheDefault)
{
    UserDefault* store = UserDefault::getInstance();
    EXPECT_TRUE(store->getBoolForKey("none", true));
    EXPECT_EQ(store->getIntegerForKey("none", -7), -7);
    EXPECT_EQ(store->getFloatForKey("none", 2.5f), 2.5f);
    EXPECT_EQ(store->getStringForKey("none", "fallback"), "fallback");
    EXPECT_EQ(store->getIntegerForKey("none"), 0);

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
    EXPECT_TRUE(std::filesystem::exists(file + "-wal"));
    store->setStringForKey("name", "unflushed until closed");
    EXPECT_EQ(reopen()->getStringForKey("name"), "unflushed until closed");
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("score"), 1234);
}

TEST_F(UserDefaultTest, FlushedValuesSurviveSigkill)
{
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
        kill(getpid(), SIGKILL);
        _exit(1);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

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
    dir.write("settings.sqlite", garbage);
    dir.write("settings.sqlite-wal", "stale log");

    const LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    ASSERT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    EXPECT_NE(log.entries()[0].text.find("moved aside"), std::string::npos) << log.entries()[0].text;

    const auto broken = brokenCopies();
    ASSERT_EQ(broken.size(), 2u);  // the file and its log, under one stem
    const std::string& moved = broken[0].size() < broken[1].size() ? broken[0] : broken[1];
    EXPECT_EQ(assets_test::readFile(moved), garbage);
    EXPECT_EQ(assets_test::readFile(moved + "-wal"), "stale log");
    EXPECT_NE(log.entries()[0].text.find(moved), std::string::npos);

    store->setIntegerForKey("fresh", 1);
    store->flush();
    EXPECT_EQ(reopen()->getIntegerForKey("fresh"), 1);
}

TEST_F(UserDefaultTest, AForeignSchemaIsMovedAsideToo)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE settings (key TEXT, value TEXT); INSERT INTO settings VALUES ('a', 'b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const LogCapture log;
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    EXPECT_EQ(brokenCopies().size(), 1u);
    EXPECT_EQ(store->getStringForKey("a", "fresh"), "fresh");
}

TEST_F(UserDefaultTest, TwoBreakagesInOneSecondKeepBothCopies)
{
    for (const char* content : {"first garbage file", "second garbage file"}) {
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

}  // namespace
