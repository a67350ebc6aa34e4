// PrivateUserDefault: prefixed keys, defaults, the 64-bit narrowing and durability of every write.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KilledChild.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/storage/UserDefault.h"
#include "support/EngineFixture.h"

namespace {

// Writes settings through PrivateUserDefault and reads them back in three ways: through the same
// class, straight from the engine store, and after the store was closed. The store is one instance
// for the whole process, opened on first use, so the fixture destroys it around each test to keep
// values from passing between tests. Destroying it also serves as the end of a process. That is a
// gentle end, so the last test writes in a child that is killed and checks what reached the file.
class SettingsStoreTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the store is to open in the directory it provides.
        EngineFixture::SetUp();
        engine::UserDefault::setFilePath("");
        engine::UserDefault::destroyInstance();  // reopen in this test's writable directory
    }
    void TearDown() override
    {
        // The store is closed before the engine goes down, so it does not stay open on this test's
        // file.
        engine::UserDefault::destroyInstance();
        EngineFixture::TearDown();
    }
    /// What a new process would see: the store closed and opened again on the same file.
    static void reopenStore() { engine::UserDefault::destroyInstance(); }
};

TEST_F(SettingsStoreTest, KeyNamesCarryThePrefix)
{
    EXPECT_EQ(PrivateUserDefault::getKeyName("playCount"), "Rolvena_playCount");
    // The name is a printf-style pattern, and the index goes in as given, including 0 and negative
    // numbers.
    EXPECT_EQ(PrivateUserDefault::getKeyName("BestScore_Point_%d", 1), "Rolvena_BestScore_Point_1");
    EXPECT_EQ(PrivateUserDefault::getKeyName("BestScore_Point_%d", 0), "Rolvena_BestScore_Point_0");
    EXPECT_EQ(PrivateUserDefault::getKeyName("BestScore_Point_%d", -1), "Rolvena_BestScore_Point_-1");
}

TEST_F(SettingsStoreTest, NamedSettingsUseTheirDocumentedKeys)
{
    // Other code (and older installs) read these keys straight from the engine store.
    PrivateUserDefault::setPlayCount(7);
    PrivateUserDefault::setLastViewDateMoreApps(1400000000);
    PrivateUserDefault::setSound(false);
    // The numbers written differ from one another, so two settings sharing or swapping a key would
    // show.
    PrivateUserDefault::setCurrentScore(99);
    PrivateUserDefault::setNormalBestScore(2, 321);
    PrivateUserDefault::setPremiumBestScore(3, 654);
    PrivateUserDefault::setCurrentStage(4);
    PrivateUserDefault::setUnlockedStage(5);
    PrivateUserDefault::setSelectionMode(6);
    PrivateUserDefault::setBestPosition(1234.5f);

    engine::UserDefault* store = engine::UserDefault::getInstance();
    // The default -1 is none of the values written, so a missing key fails instead of passing by
    // chance. For the same reason the sound is read with true after false was written.
    EXPECT_EQ(store->getIntegerForKey("Rolvena_playCount", -1), 7);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_LastViewDateMoreApps", -1), 1400000000);
    EXPECT_FALSE(store->getBoolForKey("Rolvena_Sound", true));
    EXPECT_EQ(store->getIntegerForKey("Rolvena_CurrentScore", -1), 99);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Point_2", -1), 321);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_BestScore_Premium_Point_3", -1), 654);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_CurrentStageNumber", -1), 4);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_UnlockedStageNumber", -1), 5);
    EXPECT_EQ(store->getIntegerForKey("Rolvena_SelectionSceneMode", -1), 6);
    EXPECT_FLOAT_EQ(store->getFloatForKey("Rolvena_BestPosition", -1.0f), 1234.5f);
}

TEST_F(SettingsStoreTest, FreshInstallReadsDefaults)
{
    EXPECT_EQ(PrivateUserDefault::getPlayCount(), 0);
    EXPECT_EQ(PrivateUserDefault::getLastViewDateMoreApps(), 0);
    // Sound is the one setting that is on without having been written; the numbers start at 0.
    EXPECT_TRUE(PrivateUserDefault::getSound());
    EXPECT_EQ(PrivateUserDefault::getCurrentScore(), 0);
    for (int index = 1; index <= 3; ++index) {
        EXPECT_EQ(PrivateUserDefault::getNormalBestScore(index), 0) << "place " << index;
        EXPECT_EQ(PrivateUserDefault::getPremiumBestScore(index), 0) << "place " << index;
    }
    EXPECT_EQ(PrivateUserDefault::getCurrentStage(), 0);
    EXPECT_EQ(PrivateUserDefault::getUnlockedStage(), 0);
    EXPECT_EQ(PrivateUserDefault::getSelectionMode(), 0);
    EXPECT_EQ(PrivateUserDefault::getBestPosition(), 0.0f);
}

TEST_F(SettingsStoreTest, BestScoresAreKeptPerIndexAndMode)
{
    PrivateUserDefault::setNormalBestScore(1, 1234);
    EXPECT_EQ(PrivateUserDefault::getNormalBestScore(1), 1234);
    // A write for place 1 must reach neither another place nor the same place of the premium list.
    EXPECT_EQ(PrivateUserDefault::getNormalBestScore(2), 0);
    EXPECT_EQ(PrivateUserDefault::getPremiumBestScore(1), 0);
}

TEST_F(SettingsStoreTest, SixtyFourBitValuesKeepTheirLowThirtyTwoBits)
{
    struct Case {
        long long written;
        long long readBack;
    };
    // Values outside 32 bits wrap: 3000000000 - 4294967296 = -1294967296, and 4294967296 + 77
    // leaves 77. The largest 32-bit value and small negative numbers come back unchanged.
    const Case cases[] = {
        {1234, 1234},
        {-5, -5},
        {2147483647LL, 2147483647LL},
        {3000000000LL, -1294967296LL},
        {4294967296LL, 0},
        {4294967296LL + 77, 77},
    };
    for (const Case& c : cases) {
        PrivateUserDefault::setNormalBestScore(1, c.written);
        EXPECT_EQ(PrivateUserDefault::getNormalBestScore(1), c.readBack) << "written " << c.written;
    }
    // The default goes to the store narrowed the same way.
    EXPECT_EQ(PrivateUserDefault::getValue("Rolvena_absent", 3000000000LL), -1294967296LL);
}

TEST_F(SettingsStoreTest, ValuesSurviveReopeningTheStore)
{
    PrivateUserDefault::setPlayCount(12);
    PrivateUserDefault::setSound(false);
    // A value a float holds exactly, so it can be compared for equality after the round trip
    // through the file.
    PrivateUserDefault::setBestPosition(8000.25f);
    // setValue takes the complete key, prefix included. The text mixes three-byte and four-byte
    // UTF-8 characters, which have to come back unaltered.
    PrivateUserDefault::setValue("Rolvena_note", "記録 🚲");
    reopenStore();
    EXPECT_EQ(PrivateUserDefault::getPlayCount(), 12);
    EXPECT_FALSE(PrivateUserDefault::getSound());
    EXPECT_EQ(PrivateUserDefault::getBestPosition(), 8000.25f);
    EXPECT_EQ(PrivateUserDefault::getValue("Rolvena_note", ""), "記録 🚲");
}

TEST_F(SettingsStoreTest, EverySetterSurvivesAKillRightAfterIt)
{
    // One child per setter: a later setter's flush would hide an earlier one that forgot its own.
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<bool()> kept;
    };
    // Each value differs from what a lost write would read back: 41 and not 0, sound off and not
    // on, a text and not the empty default.
    const Case cases[] = {
        {"int", [] { PrivateUserDefault::setPlayCount(41); }, [] { return PrivateUserDefault::getPlayCount() == 41; }},
        {"long long", [] { PrivateUserDefault::setNormalBestScore(1, 2500); },
         [] { return PrivateUserDefault::getNormalBestScore(1) == 2500; }},
        {"bool", [] { PrivateUserDefault::setSound(false); }, [] { return !PrivateUserDefault::getSound(); }},
        {"float", [] { PrivateUserDefault::setBestPosition(777.5f); },
         [] { return PrivateUserDefault::getBestPosition() == 777.5f; }},
        {"string", [] { PrivateUserDefault::setValue("Rolvena_text", std::string("kept")); },
         [] { return PrivateUserDefault::getValue("Rolvena_text", "") == "kept"; }},
    };
    for (const Case& c : cases) {
        // The parent must not hold the database open across fork.
        engine::UserDefault::destroyInstance();
        // The child gets no orderly shutdown, so a value survives only if the setter itself
        // brought it to the file.
        runInKilledChild(c.write);
        // The parent's store was destroyed above, so this read opens the file again as the child
        // left it.
        EXPECT_TRUE(c.kept()) << c.name << " setter lost by the kill";
    }
}

}  // namespace
