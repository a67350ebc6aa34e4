// The title screen: the best label, the "new" badge rule, the sound toggle, what each button asks of
// the host, the share flow and the layout on wide screens.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Game/GameScene.h"
#include "ScreenFixture.h"
#include "Screens/ShareText.h"
#include "Screens/TitleLayer.h"
#include "Utils/CommonFunction.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/assets/TextureCache.h"
#include "engine/core/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"

namespace {

// 10 * 86400, the age at which a viewed badge becomes due again.
constexpr int32_t kTenDays = 864000;  // seconds

// Tests enter a title, tap nodes found by menu and item tag, and then compare journal_, the
// ordered log of requests to the host and scene reports, with an exact list. Sounds are checked
// separately through audio().
class TitleScreenTest : public ScreenFixture {
protected:
    /// A title scene entered as the first scene and drawn once; the journal starts empty after it.
    TitleLayer* enterTitle()
    {
        // A title replacing a title would lose the atlas to the old one's destructor: leave first.
        if (engine::Director::getInstance()->getRunningScene()) runScene(engine::Scene::create());
        TitleLayer* title = TitleLayer::scene();
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the null is returned to the caller.
        EXPECT_NE(title, nullptr);
        if (!title) return nullptr;
        runScene(title);
        step();
        // Entering already logs onSceneEnter(1) and starts the title music. Clearing both logs
        // lets a test compare against only what its own taps cause.
        journal_.clear();
        audio().clearCalls();
        return title;
    }
    // Returns null both when the menu is missing and when it has no such child, so one check by
    // the caller covers both.
    static engine::Node* item(TitleLayer* title, int menuTag, int itemTag)
    {
        engine::Node* menu = title->getChildByTag(menuTag);
        return menu ? menu->getChildByTag(itemTag) : nullptr;
    }
    static engine::MenuItemToggle* soundToggle(TitleLayer* title)
    {
        // The cast gives null for a missing item as well as for one that is not a toggle.
        return dynamic_cast<engine::MenuItemToggle*>(
            item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagSoundToggle));
    }
};

// Builds the scene by hand because enterTitle() would clear the very entries checked here.
TEST_F(TitleScreenTest, EnteringReportsTheTitleAndLoopsItsMusic)
{
    TitleLayer* title = TitleLayer::scene();
    ASSERT_NE(title, nullptr);
    runScene(title);
    EXPECT_EQ(indexOf("onSceneEnter(1)"), 0);
    EXPECT_EQ(audio().getCurrentMusic(), "BGM_Title.mp3");
    ASSERT_EQ(audio().count("playBackgroundMusic", "BGM_Title.mp3"), 1u);
    for (const auto& call : audio().getCalls()) {
        if (call.name == "playBackgroundMusic") {
            EXPECT_TRUE(call.loop);
        }
    }
}

// The label holds a placeholder until the scene is entered, and only then is the stored best read
// into it. Zero and negative scores give an empty text, so 1 is the smallest best that is shown.
TEST_F(TitleScreenTest, BestLabelShowsTheStoredBestOrNothing)
{
    const struct {
        long long best;
        const char* text;
    } cases[] = {{0, ""}, {1, "1m"}, {1234, "1234m"}, {-5, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.best);
        PrivateUserDefault::setNormalBestScore(1, c.best);
        TitleLayer* title = TitleLayer::scene();
        ASSERT_NE(title, nullptr);
        ASSERT_NE(title->getBestLabel(), nullptr);
        EXPECT_EQ(title->getBestLabel()->getString(), "best 0m") << "before entering";
        runScene(title);
        EXPECT_EQ(title->getBestLabel()->getString(), c.text);
    }
}

TEST_F(TitleScreenTest, BestLabelEndsTenPointsFromTheRightAboveTheIconRow)
{
    PrivateUserDefault::setNormalBestScore(1, 1234);
    TitleLayer* title = enterTitle();
    engine::Label* label = title->getBestLabel();
    const engine::Node* icons = title->getChildByTag(TitleLayer::kTagIconMenu);
    ASSERT_NE(icons, nullptr);
    // 310 is 10 points short of a 320-point wide screen.
    EXPECT_FLOAT_EQ(label->getBoundingBox().getMaxX(), 310.0f);
    EXPECT_FLOAT_EQ(label->getBoundingBox().getMidY(), icons->getPositionY() + 10.0f);
    EXPECT_EQ(label->getTextColor(), engine::Color4B::BLACK);
}

// The badge is due if the last view lies before the release or if at least 864000 seconds have
// passed since it. A view one second before the release is due after only 6 seconds, while a view
// at the release itself is not due after 5.
TEST_F(TitleScreenTest, NewBadgeIsDueBeforeTheReleaseDateOrTenDaysAfterTheLastView)
{
    const auto release = static_cast<int32_t>(CommonFunction::getEntryReleaseDate());
    // 300 days after the release, so the views about ten days old still fall after it and only the
    // age rule decides them. The view 365 days back lies 65 days before the release, so both rules
    // hold for it.
    const int32_t now = release + 300 * 86400;
    const struct {
        const char* name;
        int32_t lastView;
        int32_t now;
        bool due;
    } cases[] = {
        {"never viewed", 0, now, true},
        {"just viewed", now, now, false},
        {"863999 s ago", now - (kTenDays - 1), now, false},
        {"864000 s ago", now - kTenDays, now, true},
        {"a year ago", now - 365 * 86400, now, true},
        {"a second before the release", release - 1, release + 5, true},
        {"at the release", release, release + 5, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleLayer::isNewBadgeDue(c.lastView, c.now, release), c.due) << c.name;
    }
}

TEST_F(TitleScreenTest, MakerButtonTakesTheBadgeAwayUntilTenDaysHavePassed)
{
    TitleLayer* title = enterTitle();
    engine::Node* badge = title->getChildByTag(TitleLayer::kTagNewBadge);
    ASSERT_NE(badge, nullptr) << "a fresh install shows the badge";
    engine::Node* maker = item(title, TitleLayer::kTagSecondMenu, TitleLayer::kTagMakerAppsButton);
    ASSERT_NE(maker, nullptr);
    const engine::Rect local = maker->getBoundingBox();
    // The button's box is in its menu's coordinates while the badge is a child of the title, so
    // the origin is converted before the two are compared. The size is taken over unchanged, which
    // holds as long as the menu is not scaled.
    const engine::Rect button(maker->getParent()->convertToWorldSpace(local.origin), local.size);
    EXPECT_FLOAT_EQ(badge->getPositionY(), button.getMaxY()) << "across the button's top edge";
    EXPECT_FLOAT_EQ(badge->getPositionX(), button.getMaxX() - badge->getBoundingBox().size.width * 0.25f);

    // The clock may move on a second during the tap, so the stored date is checked against a range
    // instead of one value.
    const auto before = static_cast<int>(std::time(nullptr));
    tapNode(maker);
    const auto after = static_cast<int>(std::time(nullptr));
    EXPECT_EQ(title->getChildByTag(TitleLayer::kTagNewBadge), nullptr);
    EXPECT_EQ(journal_,
              (std::vector<std::string>{"launchWebView(quelto_appinfo)", "reportFlurryWithEvent(T_QUELTO_APPS)"}));
    EXPECT_GE(PrivateUserDefault::getLastViewDateMoreApps(), before);
    EXPECT_LE(PrivateUserDefault::getLastViewDateMoreApps(), after);

    // A new title decides about its badge from the stored date, so this shows the view was saved
    // and not just the node removed.
    EXPECT_EQ(enterTitle()->getChildByTag(TitleLayer::kTagNewBadge), nullptr) << "viewed just now";

    // One second past the limit; the exact boundary is covered by the isNewBadgeDue() cases.
    PrivateUserDefault::setLastViewDateMoreApps(static_cast<int>(std::time(nullptr)) - kTenDays - 1);
    EXPECT_NE(enterTitle()->getChildByTag(TitleLayer::kTagNewBadge), nullptr) << "viewed over ten days ago";
}

// Index 0 is the "on" picture and 1 the "off" one. One toggle stands for two switches, so a mixed
// state shows as off. The index is read before runScene(), so it has to be set while the scene is
// being built.
TEST_F(TitleScreenTest, SoundToggleStartsOnOnlyWithEffectsAndMusicEnabled)
{
    const struct {
        bool effects;
        bool music;
        unsigned int state;
    } cases[] = {{true, true, 0}, {true, false, 1}, {false, true, 1}, {false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "effects " << c.effects << ", music " << c.music);
        SoundManager::getInstance()->setSoundEnable(c.effects);
        SoundManager::getInstance()->setBackgroundMusicEnable(c.music);
        TitleLayer* title = TitleLayer::scene();
        ASSERT_NE(soundToggle(title), nullptr);
        EXPECT_EQ(soundToggle(title)->getSelectedIndex(), c.state);
        runScene(title);
    }
}

TEST_F(TitleScreenTest, SoundToggleSwitchesBothChannelsAndTheTitleMusic)
{
    // Starts from a mixed state, which the toggle shows as off. The first tap must therefore turn
    // both channels on, not flip each of them, which would have turned the effects off.
    SoundManager::getInstance()->setSoundEnable(true);
    SoundManager::getInstance()->setBackgroundMusicEnable(false);
    TitleLayer* title = enterTitle();
    engine::MenuItemToggle* toggle = soundToggle(title);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(audio().isBackgroundMusicPlaying()) << "music is off";

    tapNode(toggle);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_TRUE(SoundManager::getInstance()->isSoundEnable());
    EXPECT_TRUE(SoundManager::getInstance()->isBackgroundMusicEnable());
    // The play on entry was dropped because music was off, and the manager does not remember
    // dropped requests. Switching on alone would stay silent, so the toggle has to start the title
    // track itself.
    EXPECT_TRUE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(audio().getCurrentMusic(), "BGM_Title.mp3");
    EXPECT_EQ(journal_, std::vector<std::string>{"reportFlurryWithEvent(T_SOUND_ON)"});

    journal_.clear();
    tapNode(toggle);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_FALSE(SoundManager::getInstance()->isSoundEnable());
    EXPECT_FALSE(SoundManager::getInstance()->isBackgroundMusicEnable());
    EXPECT_FALSE(audio().isBackgroundMusicPlaying());
    EXPECT_EQ(journal_, std::vector<std::string>{"reportFlurryWithEvent(T_SOUND_OFF)"});
    // Only the journal was cleared between the taps, so this count covers both of them.
    EXPECT_EQ(audio().count("playEffect"), 0u) << "the toggle plays no click";
}

// The journals are compared whole, so an extra request or a changed order fails. Help is the one
// case here that asks nothing more of the host than a report; its last entry comes from the help
// opening.
TEST_F(TitleScreenTest, ButtonsClickAndAskTheHostInOrder)
{
    const struct {
        const char* name;
        int menuTag;
        int itemTag;
        std::vector<std::string> journal;
    } cases[] = {
        {"ranking",
         TitleLayer::kTagMainMenu,
         TitleLayer::kTagRankingButton,
         {"rankingShowLeaderBoard(1)", "reportFlurryWithEvent(T_WORLD_RANKING)", "showInterstitialAdEveryTime()"}},
        {"more apps",
         TitleLayer::kTagSecondMenu,
         TitleLayer::kTagMoreAppsButton,
         {"showWallAd()", "reportFlurryWithEvent(T_RECOMMEND_BUTTON)"}},
        {"help",
         TitleLayer::kTagIconMenu,
         TitleLayer::kTagHelpIcon,
         {"reportFlurryWithEvent(T_HELP)", "onSceneEnter(3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new title for each case removes the help or any other state the last tap left and
        // clears the sound log, so the click count starts at zero.
        TitleLayer* title = enterTitle();
        tapNode(item(title, c.menuTag, c.itemTag));
        EXPECT_EQ(journal_, c.journal);
        EXPECT_EQ(audio().count("playEffect", "SE_Enter.mp3"), 1u);
    }
}

TEST_F(TitleScreenTest, HelpOpensOverTheTitleAndTakesItsTouches)
{
    TitleLayer* title = enterTitle();
    tapNode(item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagHelpIcon));
    ASSERT_NE(title->getChildByTag(TitleLayer::kTagHelp), nullptr);
    // The help's tag doubles as its z-order.
    EXPECT_EQ(title->getChildByTag(TitleLayer::kTagHelp)->getLocalZOrder(), TitleLayer::kTagHelp);

    // A tap on the ranking button now closes the help instead.
    journal_.clear();
    // The tap lands where the ranking button is, but no ranking request appears in the journal.
    // The single onSceneEnter(1) shows that closing the help reports the title again.
    tapNode(item(title, TitleLayer::kTagMainMenu, TitleLayer::kTagRankingButton));
    // One second of frames gives the help time to close and be removed.
    step(kFramesPerSecond);
    EXPECT_EQ(title->getChildByTag(TitleLayer::kTagHelp), nullptr);
    EXPECT_EQ(journal_, std::vector<std::string>{"onSceneEnter(1)"});
}

// The indicator is shown and hidden again before the host is called. The host gets the path built
// from the writable folder whatever became of the capture, so having the path does not prove that
// an image exists there.
TEST_F(TitleScreenTest, ShareCapturesTheScreenAndHandsThePathToTheHostEvenWhenCaptureFails)
{
    TitleLayer* title = enterTitle();
    // Press and release are sent apart with a frame in between, because the capture waits for a
    // frame to be drawn after the release.
    touchDown(0, centreOf(item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagShareIcon)));
    step();
    touchUp(0, centreOf(item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagShareIcon)));
    step();  // pressed, then captured after this frame is drawn
    const std::string path = writablePath() + "result.png";
    EXPECT_EQ(journal_,
              (std::vector<std::string>{"reportFlurryWithEvent(T_TWITTER)", "showIndicator()", "hideIndicator()",
                                        "launchTwitterWithImage(" + share::titleMessage() + ", " + path + ")"}));
}

TEST_F(TitleScreenTest, TitleShareTextEndsWithTheStoreLink)
{
    // Adjacent literals are joined without a separator, so the link follows the closing bracket
    // directly and the message has three lines.
    EXPECT_EQ(share::titleMessage(),
              "ロルヴェーーナーー (^o^/)/!!うぇいうぇーいww\n#クエルト #Quelto #ロルヴェナ\n【Storeはコチラ☆】"
              "https://rolvena.example/app");
}

TEST_F(TitleScreenTest, StartStopsTheMusicBeforeTheClickAndFadesIntoAPlayScene)
{
    TitleLayer* title = enterTitle();
    tapNode(item(title, TitleLayer::kTagMainMenu, TitleLayer::kTagStartButton));
    const auto& calls = audio().getCalls();
    // Guards the two indexed reads below. The stop has to come first in the log, then the click.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "stopBackgroundMusic");
    EXPECT_EQ(calls[1].name, "playEffect");
    EXPECT_EQ(calls[1].file, "SE_Enter.mp3");
    EXPECT_EQ(indexOf("reportFlurryWithEvent(T_GAME_START)"), 0);

    // A full second outlasts the fade, so the running scene is then the play scene itself.
    step(kFramesPerSecond);
    auto* game = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    ASSERT_NE(game, nullptr) << "after the 0.8 s fade";
    EXPECT_EQ(game->getGameMode(), GameMode::Normal);
}

TEST_F(TitleScreenTest, AtlasIsUnloadedWithTheScene)
{
    {
        // The title is never run, so no director keeps it alive: when the block ends, the RefPtr
        // lets go and the title's destructor unloads the atlas.
        engine::RefPtr<TitleLayer> title(TitleLayer::scene());
        EXPECT_NE(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("title_back_1.png"), nullptr);
        step();
    }
    EXPECT_EQ(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("title_back_1.png"), nullptr);
    // The frames and the texture sit in separate caches, so dropping the frames alone would leave
    // the image in memory.
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey("title_gameimage.png"), nullptr);
}

// One screen shape with the layout values expected for it.
struct LayoutCase {
    engine::Size frame;  // pixels
    float buttonScale;
    float iconTopMargin;  // below the toggle's half height
};

class TitleLayoutTest : public TitleScreenTest, public testing::WithParamInterface<LayoutCase> {
protected:
    // The frame size is set in the constructor because the test framework builds the fixture
    // before it calls SetUp(), so the size is already in place when the base classes set up.
    TitleLayoutTest() { useFrameSize(GetParam().frame.width, GetParam().frame.height); }
};

TEST_P(TitleLayoutTest, LargeButtonsAndIconRowFollowTheScreenShape)
{
    TitleLayer* title = enterTitle();
    // The height comes from the director because the margins are in points, while the frame size
    // of the case is in pixels.
    const float height = engine::Director::getInstance()->getWinSize().height;
    // The first pair spells out its type; the braced entries after it take the same one.
    for (auto [menu, button] : {std::pair{TitleLayer::kTagMainMenu, TitleLayer::kTagStartButton},
                                {TitleLayer::kTagMainMenu, TitleLayer::kTagRankingButton},
                                {TitleLayer::kTagSecondMenu, TitleLayer::kTagMoreAppsButton},
                                {TitleLayer::kTagSecondMenu, TitleLayer::kTagMakerAppsButton}}) {
        ASSERT_NE(item(title, menu, button), nullptr) << button;
        EXPECT_FLOAT_EQ(item(title, menu, button)->getScale(), GetParam().buttonScale) << button;
    }
    const engine::Node* icons = title->getChildByTag(TitleLayer::kTagIconMenu);
    ASSERT_NE(icons, nullptr);
    const float toggleHeight = soundToggle(title)->getBoundingBox().size.height;
    EXPECT_FLOAT_EQ(icons->getPositionY(), height - toggleHeight * 0.5f - GetParam().iconTopMargin);
    // The row's left end is 10 points from the edge, the icons 10 apart, left to right.
    const engine::Node* toggle = soundToggle(title);
    const engine::Node* share = item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagShareIcon);
    const engine::Node* help = item(title, TitleLayer::kTagIconMenu, TitleLayer::kTagHelpIcon);
    // The left end is measured in world coordinates because the menu has its own position. The
    // gaps below compare siblings, so the menu's own coordinates are enough.
    EXPECT_FLOAT_EQ(icons->convertToWorldSpace(toggle->getBoundingBox().origin).x, 10.0f);
    EXPECT_FLOAT_EQ(share->getBoundingBox().getMinX() - toggle->getBoundingBox().getMaxX(), 10.0f);
    EXPECT_FLOAT_EQ(help->getBoundingBox().getMinX() - share->getBoundingBox().getMaxX(), 10.0f);
}

// The height-to-width ratios are 1.5, about 1.78 and about 1.33. Only the last, the squarest, gets
// smaller buttons and a smaller margin, although its frame is the widest in pixels: the shape
// decides, not the size.
INSTANTIATE_TEST_SUITE_P(Screens, TitleLayoutTest,
                         testing::Values(LayoutCase{{640.0f, 960.0f}, 1.0f, 60.0f},
                                         LayoutCase{{720.0f, 1280.0f}, 1.0f, 60.0f},
                                         LayoutCase{{768.0f, 1024.0f}, 0.9f, 30.0f}));

}  // namespace
