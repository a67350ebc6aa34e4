// A store copied whole by its host, as the page keeps it on IndexedDB: every commit in the main
// file, and another copy's newer file put in place with this copy's unstored commits made again on
// it (read-modify-writes included), so that two tabs of the page keep each other's records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "UserDefaultFixture.h"

using engine::UserDefault;

namespace {

class UserDefaultCopiesTest : public UserDefaultTest {
protected:
    void SetUp() override
    {
        UserDefaultTest::SetUp();
        UserDefault::setCopiedWhole(true);
    }
    void TearDown() override
    {
        UserDefaultTest::TearDown();
        UserDefault::setCopiedWhole(false);
    }

    /// One more play, counted as the game counts it: read, add one, write, in one transaction.
    static bool countPlay()
    {
        return UserDefault::getInstance()->transact([] {
            UserDefault* store = UserDefault::getInstance();
            store->setIntegerForKey("plays", store->getIntegerForKey("plays") + 1);
        });
    }

    /// The file header's write version: 1 for a rollback journal, 2 for a write-ahead log.
    static int writeVersion(const std::string& path) { return assets_test::readFile(path).at(18); }
};

TEST_F(UserDefaultCopiesTest, AnotherCopysNewerFileGetsThisCopysCommitsMadeAgain)
{
    // Tab A counts a play and keeps a run; its file is stored.
    const std::string other = dir / "other.sqlite";
    UserDefault::setFilePath(other);
    ASSERT_TRUE(countPlay());
    UserDefault::getInstance()->setBlob("runs", 1, "run of tab A");
    UserDefault::getInstance()->flush();
    UserDefault::destroyInstance();

    // Tab B started from the same empty records and counts its own play, then turns the sound off.
    UserDefault::setFilePath(file);
    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(countPlay());
    store->setBoolForKey("sound", false);
    store->flush();
    EXPECT_EQ(store->getUnsyncedCommits(), 2u);
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_EQ(writeVersion(file), 1);

    // Its store finds A's file newer: B's two commits are made again on it.
    std::filesystem::copy_file(other, file, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(store->reload());
    EXPECT_EQ(store->getIntegerForKey("plays"), 2);
    EXPECT_FALSE(store->getBoolForKey("sound", true));
    EXPECT_EQ(store->getBlob("runs", 1), "run of tab A");

    // Once stored, they are not made again on the next newer file.
    store->markSynced(2);
    EXPECT_EQ(store->getUnsyncedCommits(), 0u);
    std::filesystem::copy_file(other, file, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(store->reload());
    EXPECT_EQ(store->getIntegerForKey("plays"), 1);
    EXPECT_TRUE(store->getBoolForKey("sound", true));
}

TEST_F(UserDefaultCopiesTest, NoReloadInsideAnOpenTransaction)
{
    UserDefault* store = UserDefault::getInstance();
    store->setIntegerForKey("pending", 7);
    EXPECT_FALSE(store->reload());
    store->flush();
    EXPECT_TRUE(store->reload());
    EXPECT_EQ(store->getIntegerForKey("pending"), 7);
}

TEST_F(UserDefaultCopiesTest, ADamagedNewerFileIsMovedAsideAndTheCommitsMadeAgainOnAFreshOne)
{
    UserDefault* store = UserDefault::getInstance();
    ASSERT_TRUE(countPlay());
    std::string damaged = assets_test::readFile(file);
    for (std::size_t i = 200; i < damaged.size(); ++i) damaged[i] = '\x5a';
    assets_test::TempDir::overwrite(file, damaged);

    const LogCapture log;
    ASSERT_TRUE(store->reload());
    ASSERT_EQ(assets_test::errorLines(log).size(), 1u) << assets_test::joined(log);
    EXPECT_NE(assets_test::errorLines(log)[0].find("moved aside"), std::string::npos);
    ASSERT_EQ(brokenCopies().size(), 1u);
    EXPECT_EQ(assets_test::readFile(brokenCopies()[0]), damaged);
    EXPECT_EQ(store->getIntegerForKey("plays"), 1);
}

TEST_F(UserDefaultCopiesTest, AWriteAheadLogOfAnEarlierLaunchIsCheckpointedIntoTheMainFile)
{
    // A store of the earlier kind, its records still in the log: both files copied while it is open.
    UserDefault::setCopiedWhole(false);
    const std::string earlier = dir / "earlier.sqlite";
    UserDefault::setFilePath(earlier);
    UserDefault::getInstance()->setIntegerForKey("best", 82);
    UserDefault::getInstance()->flush();
    ASSERT_GT(std::filesystem::file_size(earlier + "-wal"), 0u);
    std::filesystem::copy_file(earlier, file);
    std::filesystem::copy_file(earlier + "-wal", file + "-wal");
    UserDefault::destroyInstance();

    UserDefault::setCopiedWhole(true);
    UserDefault::setFilePath(file);
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("best"), 82);
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_EQ(writeVersion(file), 1);
    // The main file alone holds it.
    const std::string alone = dir / "alone.sqlite";
    std::filesystem::copy_file(file, alone);
    UserDefault::setFilePath(alone);
    EXPECT_EQ(reopen()->getIntegerForKey("best"), 82);
}

}  // namespace
