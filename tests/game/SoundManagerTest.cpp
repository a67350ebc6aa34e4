// SoundManager: mute switches, the per-name table of sound ids, music switching and persistence.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KilledChild.h"
#include "Utils/CommonFunction.h"
#include "Utils/SoundManager.h"
#include "engine/storage/UserDefault.h"
#include "support/EngineFixture.h"

namespace {

// Both the manager and its store are singletons, so the fixture drops them around the test body
// and lets the first getInstance() build them again. Tests act through sound() and then read back
// either the engine calls recorded by audio() or the manager's own table of playing sounds.
class SoundManagerTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine::UserDefault::setFilePath("");
        restart();
    }
    void TearDown() override
    {
        // The singletons go before the base fixture is torn down, the reverse of SetUp(), so
        // neither lives on into the next test with this one's switches or records.
        SoundManager::destroyInstance();
        engine::UserDefault::destroyInstance();
        EngineFixture::TearDown();
    }
    /// As a new process starts: store and manager built again from the file.
    static void restart()
    {
        SoundManager::destroyInstance();
        engine::UserDefault::destroyInstance();
    }
    static SoundManager* sound() { return SoundManager::getInstance(); }
    // Reduces the recorded calls to their names in call order. Comparing the whole list in one
    // check catches an extra or missing call as well as a wrong order.
    std::vector<std::string> callNames()
    {
        std::vector<std::string> names;
        for (const auto& call : audio().getCalls()) names.push_back(call.name);
        return names;
    }
    int play(const char* file) { return sound()->playSound(file, false, 1.0f, 0.0f, 1.0f); }
};

TEST_F(SoundManagerTest, FreshInstallHasEverythingOn)
{
    EXPECT_TRUE(sound()->isSoundEnable());
    EXPECT_TRUE(sound()->isBackgroundMusicEnable());
    EXPECT_TRUE(sound()->isVibrateEnable());
}

TEST_F(SoundManagerTest, MutedEffectsAreDropped)
{
    // Played while effects are still on, so the name has a record. Without it stopSound() below
    // would have nothing to find, and the empty call list would say nothing about the mute.
    int earlier = play("SE_Enter.mp3");
    sound()->setSoundEnable(false);
    // Clears the stopAllEffects that switching off sends, so the later check sees only what
    // happens while muted.
    audio().clearCalls();

    // 0 is the id of a play that was dropped; a real play returns something else.
    EXPECT_EQ(play("SE_Enter.mp3"), 0);
    sound()->stopSound("SE_Enter.mp3");
    sound()->resumeAllSound();
    EXPECT_TRUE(audio().getCalls().empty());
    // The table still holds the id from before the mute.
    auto record = sound()->getPlayingSounds().find("SE_Enter.mp3");
    ASSERT_NE(record, sound()->getPlayingSounds().end());
    EXPECT_EQ(record->second, earlier);
}

TEST_F(SoundManagerTest, PlayPassesItsArgumentsAndReturnsTheId)
{
    // Loop true and a last argument of 0.5 differ from what play() passes, so a fixed or swapped
    // value would show up below.
    int id = sound()->playSound("SE_Jump.mp3", true, 1.0f, 0.0f, 0.5f);
    ASSERT_EQ(audio().count("playEffect", "SE_Jump.mp3"), 1u);
    const auto& call = audio().getCalls().back();
    EXPECT_EQ(static_cast<unsigned int>(id), call.soundId);
    EXPECT_NE(id, 0);
    EXPECT_TRUE(call.loop);
    EXPECT_FLOAT_EQ(call.value, 0.5f);
}

TEST_F(SoundManagerTest, OneRecordPerNameHoldingTheLatestId)
{
    int first = play("SE_Jump.mp3");
    int second = play("SE_Jump.mp3");
    int other = play("SE_GameOver.mp3");
    // The ids must differ, or the check for the latest id would also pass if the first one had
    // been kept.
    ASSERT_NE(first, second);
    EXPECT_EQ(sound()->getPlayingSounds().count("SE_Jump.mp3"), 1u);
    // The second play overwrites the first one's record. From here the first id can no longer be
    // reached by name, so stopping by name sends a single stop, for the second id.
    EXPECT_EQ(sound()->getPlayingSounds().find("SE_Jump.mp3")->second, second);

    audio().clearCalls();
    sound()->stopSound("SE_Jump.mp3");
    ASSERT_EQ(audio().count("stopEffect"), 1u);
    EXPECT_EQ(audio().getCalls()[0].soundId, static_cast<unsigned int>(second));
    EXPECT_EQ(sound()->getPlayingSounds().count("SE_Jump.mp3"), 0u);
    EXPECT_EQ(sound()->getPlayingSounds().find("SE_GameOver.mp3")->second, other);

    audio().clearCalls();
    sound()->stopSound("SE_Jump.mp3");  // no record left: nothing to stop
    EXPECT_TRUE(audio().getCalls().empty());
}

TEST_F(SoundManagerTest, StopByIdForgetsOnlyThatId)
{
    int jump = play("SE_Jump.mp3");
    int enter = play("SE_Enter.mp3");
    // The overload taking an id has to find the record by its value, not its key: the jump entry
    // goes and the enter entry stays.
    sound()->stopSound(jump);
    EXPECT_EQ(audio().count("stopEffect"), 1u);
    EXPECT_EQ(audio().getCalls().back().soundId, static_cast<unsigned int>(jump));
    EXPECT_EQ(sound()->getPlayingSounds().count("SE_Jump.mp3"), 0u);
    EXPECT_EQ(sound()->getPlayingSounds().find("SE_Enter.mp3")->second, enter);

    sound()->stopSound(12345);  // unknown: still passed on
    EXPECT_EQ(audio().getCalls().back().soundId, 12345u);
    EXPECT_EQ(sound()->getPlayingSounds().size(), 1u);
}

TEST_F(SoundManagerTest, SwitchingEffectsOffStopsThemAndOnStartsNothing)
{
    play("SE_Jump.mp3");
    audio().clearCalls();
    sound()->setSoundEnable(false);
    // Muting sends one call for the whole engine rather than a stop for each record in the table.
    EXPECT_EQ(callNames(), std::vector<std::string>{"stopAllEffects"});
    EXPECT_FALSE(sound()->isSoundEnable());

    audio().clearCalls();
    sound()->setSoundEnable(true);
    EXPECT_TRUE(audio().getCalls().empty());
    EXPECT_TRUE(sound()->isSoundEnable());
}

// The value returned by setBackgroundMusicEnable() tells whether music is playing after the call,
// not whether the switch is on. Here switching on returns true because a paused track resumes; in
// the next test it returns false because nothing is left to resume.
TEST_F(SoundManagerTest, MusicSwitchPausesAndResumesWithoutRestarting)
{
    sound()->playBackgroundMusic("BGM_Title.mp3", true);
    EXPECT_FALSE(sound()->setBackgroundMusicEnable(false));
    EXPECT_TRUE(audio().isMusicPaused());

    // The dropped request is not remembered either: after switching on, the title track carries on
    // and the play count stays at 1.
    sound()->playBackgroundMusic("BGM_InGame.mp3", true);  // muted: dropped
    EXPECT_EQ(audio().count("playBackgroundMusic"), 1u);

    EXPECT_TRUE(sound()->setBackgroundMusicEnable(true));
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(audio().getCurrentMusic(), "BGM_Title.mp3");
    EXPECT_EQ(audio().count("playBackgroundMusic"), 1u);
}

TEST_F(SoundManagerTest, MusicSwitchOnAfterAStopPlaysNothing)
{
    sound()->playBackgroundMusic("BGM_Title.mp3");
    // With the second argument left out, music loops.
    EXPECT_TRUE(audio().getCalls().back().loop);
    sound()->stopBackgroundMusic();
    EXPECT_FALSE(sound()->setBackgroundMusicEnable(false));
    EXPECT_FALSE(sound()->setBackgroundMusicEnable(true));
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(audio().count("playBackgroundMusic"), 1u);
}

// Pausing and stopping send both calls whatever the switches say, while resuming sends only the
// calls for channels that are on. The order differs too: pause takes the music first, resume and
// stop take the effects first.
TEST_F(SoundManagerTest, PauseResumeAndStopAllKeepTheirOrderAndGates)
{
    struct Case {
        bool effectsOn;
        bool musicOn;
        std::vector<std::string> resumed;
    };
    const Case cases[] = {
        {true, true, {"resumeAllEffects", "resumeBackgroundMusic"}},
        {true, false, {"resumeAllEffects"}},
        {false, true, {"resumeBackgroundMusic"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        sound()->setSoundEnable(c.effectsOn);
        sound()->setBackgroundMusicEnable(c.musicOn);
        // Drops the calls made by the two setters, which depend on the state the previous case
        // left behind.
        audio().clearCalls();
        sound()->pauseAll();
        EXPECT_EQ(callNames(), (std::vector<std::string>{"pauseBackgroundMusic", "pauseAllEffects"}));
        audio().clearCalls();
        sound()->resumeAll();
        EXPECT_EQ(callNames(), c.resumed) << "effects " << c.effectsOn << ", music " << c.musicOn;
        audio().clearCalls();
        sound()->stopAll();
        EXPECT_EQ(callNames(), (std::vector<std::string>{"stopAllEffects", "stopBackgroundMusic"}));
    }
}

TEST_F(SoundManagerTest, SwitchesAreReadBackAfterARestart)
{
    sound()->setSoundEnable(false);
    sound()->setBackgroundMusicEnable(false);
    sound()->setVibrateEnable(false);
    restart();
    EXPECT_FALSE(sound()->isSoundEnable());
    EXPECT_FALSE(sound()->isBackgroundMusicEnable());
    EXPECT_FALSE(sound()->isVibrateEnable());
    // Shows that the mute read from the store is enforced, not merely reported.
    EXPECT_EQ(play("SE_Enter.mp3"), 0);
}

// The stored values are inverted: true under "sound_state" means effects are off. A key that was
// never written reads as false, which is why a fresh install has everything on.
TEST_F(SoundManagerTest, SwitchesUseTheirPlainKeys)
{
    engine::UserDefault::getInstance()->setBoolForKey("sound_state", true);
    // Puts the key in the file before restart() throws the store object away.
    engine::UserDefault::getInstance()->flush();
    restart();
    EXPECT_FALSE(sound()->isSoundEnable());
    EXPECT_TRUE(sound()->isBackgroundMusicEnable());

    sound()->setBackgroundMusicEnable(false);
    sound()->setVibrateEnable(false);
    // The default passed is false, so true can only come from a value the setter stored.
    EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("music_state", false));
    EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey("vibrate_state", false));
}

// A killed process gets no later chance to save, so the setter itself has to get the value into
// the file before it returns.
TEST_F(SoundManagerTest, ToggleSurvivesAKillRightAfterIt)
{
    struct Case {
        const char* name;
        // The lambdas call getInstance() themselves, so the manager is built inside the child,
        // after restart() has dropped the parent's.
        std::function<void()> toggle;
        const char* key;
    };
    const Case cases[] = {
        {"effects", [] { SoundManager::getInstance()->setSoundEnable(false); }, "sound_state"},
        {"music", [] { SoundManager::getInstance()->setBackgroundMusicEnable(false); }, "music_state"},
        {"vibration", [] { SoundManager::getInstance()->setVibrateEnable(false); }, "vibrate_state"},
    };
    for (const Case& c : cases) {
        restart();  // nothing open across the fork
        runInKilledChild(c.toggle);
        // The first use of the store in the parent since restart(), so it is built from the file
        // the child left. The next pass drops it again before forking.
        EXPECT_TRUE(engine::UserDefault::getInstance()->getBoolForKey(c.key, false)) << c.name << " switch lost";
    }
}

// With effects off, the play leaves no engine call, so the two expected names come from the stop
// shortcuts alone. Those still reach the engine while muted, unlike the manager's stopSound(),
// which is dropped.
TEST_F(SoundManagerTest, CommonFunctionShortcutsGoThroughTheManagerOrTheEngine)
{
    sound()->setSoundEnable(false);
    audio().clearCalls();
    EXPECT_EQ(CommonFunction::myEffectPlayWithFile("SE_Enter.mp3"), 0);  // the mute applies
    CommonFunction::stopEffect(7);                                       // the engine directly
    CommonFunction::stopAllMyEffects();
    EXPECT_EQ(callNames(), (std::vector<std::string>{"stopEffect", "stopAllEffects"}));

    sound()->setSoundEnable(true);
    int id = CommonFunction::myEffectPlayWithFile("SE_Enter.mp3", true);
    // A record in the manager's table proves the shortcut did not go straight to the engine.
    EXPECT_EQ(sound()->getPlayingSounds().find("SE_Enter.mp3")->second, id);
    EXPECT_TRUE(audio().getCalls().back().loop);
}

}  // namespace
