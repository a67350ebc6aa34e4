// Sound through SDL2_mixer on its dummy driver (these machines have no sound card): sound ids,
// stopping by id and all at once, the music's state, volumes, and files that do not exist.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "engine/assets/FileUtils.h"
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Each test gets a fixture of its own, so ids, channels and volumes start from a new engine that
// goes with audio_ at the end.
class SdlMixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads this variable when its audio starts, so it must be set before create(). The
        // final 1 replaces a value already in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FileUtils::getInstance()->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
        FileUtils::getInstance()->setSearchPaths({"sounds"});
        audio_.reset(SdlMixerAudioEngine::create());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // audio_ without a null check.
        ASSERT_NE(audio_, nullptr);
    }

    std::unique_ptr<SdlMixerAudioEngine> audio_;
};

TEST_F(SdlMixerAudioTest, EffectIdsStayUniqueAndStopOnlyTheirOwnSound)
{
    std::set<unsigned int> ids;
    // Twenty is more than the eight channels SDL_mixer has by default, yet each play must give a
    // new, non-zero id.
    for (int i = 0; i < 20; ++i) {
        const unsigned int id = audio_->playEffect("SE_Coin.mp3", true, 1.0f, 0.0f, 1.0f);
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
    }
    const unsigned int first = audio_->playEffect("SE_Jump.mp3", true, 1.0f, -1.0f, 0.5f);
    // The channel is noted before the stop, because afterwards channelOf gives -1 and Mix_Playing
    // could not be asked about it.
    const int channel = audio_->channelOf(first);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(Mix_Playing(channel), 1);

    audio_->stopEffect(first);
    EXPECT_EQ(audio_->channelOf(first), -1);
    EXPECT_EQ(Mix_Playing(channel), 0);

    // An old id whose channel now plays another sound leaves that sound alone.
    const unsigned int second = audio_->playEffect("SE_Jump.mp3", true, 1.0f, 0.0f, 1.0f);
    const int secondChannel = audio_->channelOf(second);
    ASSERT_GE(secondChannel, 0);
    audio_->stopEffect(first);
    EXPECT_EQ(Mix_Playing(secondChannel), 1);

    audio_->stopAllEffects();
    // With -1, Mix_Playing counts the playing channels, so 0 shows that the coin sounds have
    // stopped too.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(audio_->channelOf(second), -1);
}

TEST_F(SdlMixerAudioTest, MusicPlaysPausesResumesAndStops)
{
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    audio_->playBackgroundMusic("BGM_Title.mp3", true);
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->pauseBackgroundMusic();
    // Paused has to read as not playing, although SDL_mixer's own Mix_PlayingMusic ignores
    // pausing.
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    audio_->resumeBackgroundMusic();
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->playBackgroundMusic("BGM_Result.mp3", false);  // replaces the title music
    EXPECT_TRUE(audio_->isBackgroundMusicPlaying());
    audio_->stopBackgroundMusic(true);
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
}

TEST_F(SdlMixerAudioTest, VolumesAreClampedAndMissingFilesAreQuiet)
{
    struct Case {
        float asked;
        float kept;
    };
    // Volumes stay within 0 to 1: 0.25 is kept, -1 becomes 0 and 3 becomes 1.
    for (const Case c : {Case{0.25f, 0.25f}, Case{-1.0f, 0.0f}, Case{3.0f, 1.0f}}) {
        audio_->setBackgroundMusicVolume(c.asked);
        audio_->setEffectsVolume(c.asked);
        EXPECT_FLOAT_EQ(audio_->getBackgroundMusicVolume(), c.kept) << c.asked;
        EXPECT_FLOAT_EQ(audio_->getEffectsVolume(), c.kept) << c.asked;
    }
    LogCapture logs;
    EXPECT_EQ(audio_->playEffect("no_such_sound.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    EXPECT_EQ(audio_->playEffect("no_such_sound.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    audio_->playBackgroundMusic("no_such_music.mp3", true);
    EXPECT_FALSE(audio_->isBackgroundMusicPlaying());
    int lines = 0;
    // The comparison adds 1 for a line with the name and 0 otherwise; the missing music has
    // another name and is not counted.
    for (const auto& line : logs.entries()) lines += line.text.find("no_such_sound.mp3") != std::string::npos;
    EXPECT_EQ(lines, 1) << "one line per missing file, not one per play";
}

}  // namespace
