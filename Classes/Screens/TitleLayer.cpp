/*
 * Builds the title screen and turns its buttons and keys into a game start or requests to the
 * host, such as the ranking, web pages and sharing. init places the children once; entering the
 * stage then refreshes the stored best, starts the music and begins listening for keys, and the
 * "new" badge waits until the transition has finished. Children are found again by tag instead of
 * through kept pointers, so a piece that failed to build is simply skipped. The saved sound flags
 * and the icon toggle have to agree, and the sound handler sets them together.
 */
#include "Screens/TitleLayer.h"

#include <cstdio>
#include <ctime>

#include "AppConstants.h"
#include "Game/GameScene.h"
#include "Platform/NativeInterface.h"
#include "Screens/HelpLayer.h"
#include "Screens/ScreenHelpers.h"
#include "Screens/ShareText.h"
#include "Utils/CommonFunction.h"
#include "Utils/GameViewHelper.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/SoundManager.h"
#include "engine/action/ActionInterval.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr const char* kLogTag = "TitleLayer";
constexpr const char* kAtlas = "title_gameimage.plist";
constexpr const char* kAtlasTexture = "title_gameimage.png";
constexpr const char* kMusic = "BGM_Title.mp3";
constexpr float kStartFadeSeconds = 0.8f;

// Layout, in points or fractions of the window.
constexpr float kLogoHeightRate = 0.575f;
// On a window 960 high the two rows are centred at 288 and, with 0.17, at 163.2.
constexpr float kMainMenuHeightRate = 0.3f;
constexpr float kSecondMenuHeightRate = 0.17f;
constexpr float kLargeButtonPadding = 20.0f;
constexpr float kIconPadding = 10.0f;
constexpr float kIconRowLeftMargin = 10.0f;
constexpr float kIconRowTopMargin = 60.0f;
constexpr float kIconRowTopMarginWide = 30.0f;
constexpr float kBestLabelRightMargin = 10.0f;
constexpr float kBestLabelRaise = 10.0f;  // above the middle of the icon row
constexpr float kBestLabelFontSize = 17.0f;

// Logo breathing: squash to these factors of its scale and back, each way in this time.
constexpr float kLogoBreathSeconds = 0.8f;
constexpr float kLogoSquashX = 0.95f;
constexpr float kLogoSquashY = 0.9f;

// The "new" badge comes back this long after the maker's page was last opened.
constexpr int32_t kNewBadgeIntervalSeconds = 864000;  // ten days
constexpr float kBadgeOverhang = 0.25f;               // of the badge's width, past the button's right edge

// Positions in the toggle's item list; they must match the order in which addIconMenu passes the
// two icons.
constexpr int kSoundOn = 0;
constexpr int kSoundOff = 1;

// One frame serves both states, so the tint alone marks a press. Returns nullptr if the item can't
// be made, which addMenuRow accepts.
MenuItemSpriteFrame* makeButton(const std::string& frame, int tag, float scale,
                                const engine::MenuItem::Callback& callback)
{
    auto* item = MenuItemSpriteFrame::create(frame, frame, callback);
    if (!item) return nullptr;
    item->setSelectedColor(screens::kPressedGray);
    item->setScale(scale);
    item->setTag(tag);
    return item;
}

// Adds the row only when both buttons exist; a lone button is not shown. The tag is also used as
// the z-order.
void addMenuRow(engine::Node* parent, engine::MenuItem* left, engine::MenuItem* right, int tag,
                const engine::Vec2& position)
{
    if (!left || !right) return;
    auto* menu = engine::Menu::create(left, right);
    if (!menu) return;
    menu->setPosition(position);
    menu->alignItemsHorizontallyWithPadding(kLargeButtonPadding);
    parent->addChild(menu, tag, tag);
}

}  // namespace

TitleLayer::TitleLayer()
{
    // init finds its pictures by frame name, so the atlas has to be in the cache before it runs.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas);
}

TitleLayer::~TitleLayer()
{
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kAtlas);
    // Dropping the frames does not drop the picture behind them; the texture has its own cache
    // entry and is released separately.
    engine::TextureCache::getInstance()->removeTextureForKey(kAtlasTexture);
}

TitleLayer* TitleLayer::scene()
{
    return engine::createAutoreleased<TitleLayer>();
}

void TitleLayer::gameStart(GameMode mode)
{
    GameScene* game = GameScene::sceneWithGameMode(mode);
    // Without a game scene there is nothing to switch to, and the title stays on the stage.
    if (!game) return;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kStartFadeSeconds, game));
}

// Due when the last view is older than the release, or at least ten days old. With a release at
// 500 and a last view at 1000, it is not due at 864999 (863999 seconds elapsed) but is at 865000
// (864000 elapsed). A last view equal to the release does not count as older, and a clock set back
// gives a negative elapsed time, which is not due.
bool TitleLayer::isNewBadgeDue(int32_t lastViewDate, int32_t now, int32_t releaseDate)
{
    // Wrapping like the 32-bit clock values it compares.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastViewDate));
    return lastViewDate < releaseDate || elapsed > kNewBadgeIntervalSeconds - 1;
}

bool TitleLayer::init()
{
    if (!Scene::init()) return false;
    // The layout methods read the window size and the centre, so both are set before either layout
    // is built.
    winSize_ = engine::Director::getInstance()->getWinSize();
    centre_ = engine::Vec2(winSize_.width * 0.5f, winSize_.height * 0.5f);
    // Kept for later as well: setNewBadge uses it to choose the row in which to look for the
    // maker's button.
    isPortrait_ = GameViewHelper::isOrientationPortrait();
    if (isPortrait_) {
        initPortraitLayout();
    } else {
        initLandscapeLayout();
    }
    return true;
}

// The tags given as z-orders decide what is drawn on top, not the order of these calls. One order
// does matter: addIconMenu works out the position that addBestLabel uses.
void TitleLayer::initPortraitLayout()
{
    addScenery();
    addLogo();
    addLargeButtons();
    addIconMenu();
    addBestLabel();
}

void TitleLayer::addScenery()
{
    const engine::Vec2 rate = GameViewHelper::getBGScaleRate();
    // These two are scaled separately in width and height, so their proportions may change; the
    // front picture below keeps its own size.
    const std::pair<const char*, int> stretched[] = {{"title_back_1.png", kTagFarScenery},
                                                     {"title_back_2.png", kTagNearScenery}};
    for (const auto& [frame, tag] : stretched) {
        if (auto* sprite = engine::Sprite::createWithSpriteFrameName(frame)) {
            sprite->setPosition(centre_);
            sprite->setScaleX(rate.x);
            sprite->setScaleY(rate.y);
            addChild(sprite, tag, tag);
        }
    }
    if (auto* front = engine::Sprite::createWithSpriteFrameName("title_back_3.png")) {
        front->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        front->setPosition(winSize_.width * 0.5f, winSize_.height * 0.5f);
        addChild(front, kTagFrontPicture, kTagFrontPicture);
    }
}

void TitleLayer::addLogo()
{
    auto* logo = engine::Sprite::createWithSpriteFrameName("title_title.png");
    if (!logo) return;
    logo->setPosition(winSize_.width * 0.5f, winSize_.height * kLogoHeightRate);
    // The targets are absolute and worked out once from the logo's starting scale, so repeating
    // never drifts. From scale 1 it goes to 0.95 by 0.9 and back to 1, a cycle of 1.6 seconds.
    auto* squash =
        engine::ScaleTo::create(kLogoBreathSeconds, logo->getScaleX() * kLogoSquashX, logo->getScaleY() * kLogoSquashY);
    auto* back = engine::ScaleTo::create(kLogoBreathSeconds, logo->getScale());
    logo->runAction(engine::RepeatForever::create(engine::Sequence::create(squash, back)));
    addChild(logo, kTagLogo, kTagLogo);
}

void TitleLayer::addLargeButtons()
{
    const float scale = screens::largeButtonScale();
    auto* start = makeButton("title_btn_start.png", kTagStartButton, scale,
                             [this](engine::Ref* sender) { startTouched(sender); });

    // The more-apps button is a picture file of its own, drawn from the title atlas where it is
    // packed too (so it batches with the rest); its normal image also stands for the disabled state.
    engine::MenuItemSprite* moreApps = nullptr;
    auto* moreNormal = engine::Sprite::create("title_btn_moreapps.png");
    // A second sprite is needed because the tint is set on the sprite itself and would otherwise
    // colour the normal state too.
    auto* morePressed = engine::Sprite::create("title_btn_moreapps.png");
    if (moreNormal && morePressed) {
        morePressed->setColor(screens::kPressedGray);
        moreApps = engine::MenuItemSprite::create(moreNormal, morePressed, moreNormal,
                                                  [this](engine::Ref* sender) { moreAppsTouched(sender); });
    }
    if (moreApps) {
        moreApps->setScale(scale);
        moreApps->setTag(kTagMoreAppsButton);
    }
    auto* ranking = makeButton("title_btn_worldranking.png", kTagRankingButton, scale,
                               [this](engine::Ref* sender) { rankingTouched(sender); });
    auto* maker = makeButton("title_btn_quelto.png", kTagMakerAppsButton, scale,
                             [this](engine::Ref* sender) { queltoMoreAppsTouched(sender); });

    addMenuRow(this, start, ranking, kTagMainMenu,
               engine::Vec2(winSize_.width * 0.5f, winSize_.height * kMainMenuHeightRate));
    // The maker's button belongs to this row in portrait; setNewBadge relies on that to find it.
    addMenuRow(this, moreApps, maker, kTagSecondMenu,
               engine::Vec2(winSize_.width * 0.5f, winSize_.height * kSecondMenuHeightRate));
}

void TitleLayer::addIconMenu()
{
    auto* on = MenuItemSpriteFrame::create("title_icon_speaker_on.png", "", "");
    auto* off = MenuItemSpriteFrame::create("title_icon_speaker_off.png", "", "");
    engine::MenuItemToggle* toggle = nullptr;
    if (on && off) {
        toggle = engine::MenuItemToggle::createWithCallback([this](engine::Ref* sender) { soundTouched(sender); },
                                                            {on, off});
    }
    if (toggle) {
        SoundManager* sound = SoundManager::getInstance();
        // Shown as on only if effects and music are both enabled. A mixed state shows as off, and
        // the next press then enables both.
        const bool soundOn = sound->isSoundEnable() && sound->isBackgroundMusicEnable();
        toggle->setSelectedIndex(soundOn ? kSoundOn : kSoundOff);
        toggle->setTag(kTagSoundToggle);
    }
    auto* help = MenuItemSpriteFrame::create("title_icon_help.png", "title_icon_help.png",
                                             [this](engine::Ref* sender) { helpTouched(sender); });
    if (help) {
        help->setSelectedColor(screens::kPressedGray);
        help->setTag(kTagHelpIcon);
    }
    auto* share = MenuItemSpriteFrame::create("title_icon_share.png", "title_icon_share.png",
                                              [this](engine::Ref* sender) { twitterTouched(sender); });
    if (share) {
        share->setSelectedColor(screens::kPressedGray);
        share->setTag(kTagShareIcon);
    }
    // The row is built whole or not at all. Without it, bestLabelPosition_ is not set here either.
    if (!toggle || !help || !share) return;
    auto* menu = engine::Menu::create(toggle, share, help);
    if (!menu) return;
    menu->alignItemsHorizontallyWithPadding(kIconPadding);

    // A row of n icons of the share icon's width, its left end kIconRowLeftMargin from the edge.
    const float n = static_cast<float>(menu->getChildrenCount());
    const float shareWidth = share->getBoundingBox().size.width;
    const float toggleHeight = toggle->getBoundingBox().size.height;
    // The menu is placed by its centre, hence half the row's width plus the margin. With three
    // icons 40 wide: ((40 + 10) * 3 - 10) * 0.5 + 10 = 80, so the row runs from 10 to 150.
    const float x = ((shareWidth + kIconPadding) * n - kIconPadding) * 0.5f + kIconRowLeftMargin;
    const float topMargin = GameViewHelper::isAspectRatioWidePortrait() ? kIconRowTopMarginWide : kIconRowTopMargin;
    // On a window 960 high with a toggle 40 high and the margin of 60, the row's centre is at 960
    // - 20 - 60 = 880, which leaves the icon's top edge 60 below the window's.
    const float y = winSize_.height - toggleHeight * 0.5f - topMargin;
    menu->setPosition(x, y);
    addChild(menu, kTagIconMenu, kTagIconMenu);
    // The best label lines up with this row, 10 above its middle, so its place is stored here
    // while y is known.
    bestLabelPosition_ = engine::Vec2(winSize_.width - kBestLabelRightMargin, y + kBestLabelRaise);
}

void TitleLayer::addBestLabel()
{
    // Placeholder text; updateBestText replaces or empties it when the scene enters the stage.
    auto* label = engine::Label::createWithTTF("best 0m", kMainFontPath, kBestLabelFontSize, engine::Size::ZERO,
                                               engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    if (!label) return;
    label->setTextColor(engine::Color4B::BLACK);
    // Anchored at the right edge, so a longer number grows to the left and the margin stays the
    // same.
    label->setAnchorPoint(engine::Vec2(1.0f, 0.5f));
    label->setPosition(bestLabelPosition_);
    addChild(label, kTagBestLabel, kTagBestLabel);
}

engine::Label* TitleLayer::getBestLabel() const
{
    return dynamic_cast<engine::Label*>(getChildByTag(kTagBestLabel));
}

// Reads the stored best anew on every entry instead of keeping a copy.
void TitleLayer::updateBestText()
{
    engine::Label* label = getBestLabel();
    if (!label) return;
    const long long best = PrivateUserDefault::getNormalBestScore(1);
    if (best >= 1) {
        // Room enough: the longest positive value has 19 digits, plus the "m" and the terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%lld%s", best, "m");
        label->setString(text);
    } else {
        // With no best of at least 1 the label stays in place but shows nothing, not "best 0m".
        label->setString("");
    }
}

void TitleLayer::onEnter()
{
    Scene::onEnter();
    onSceneEnter(GameSceneCode::Title);
    updateBestText();
    allUpperIconMenuVisible(getIsNeedToDisplay());
    SoundManager::getInstance()->playBackgroundMusic(kMusic, true);
    // Registered on each entry and removed in onExit, so entering again does not stack up
    // listeners. It is not modal: keys that onKey does not answer travel on.
    screens::listenToKeys(this, [this](screens::KeyCode code) { return onKey(code); });
}

bool TitleLayer::onKey(screens::KeyCode code)
{
    if (screens::isConfirmKey(code)) {
        // No button is behind a key press, so the sender is null; startTouched does not use it.
        startTouched(nullptr);
        return true;
    }
    if (screens::isBackKey(code)) {
        engine::Director::getInstance()->end();
        return true;
    }
    return false;
}

void TitleLayer::onEnterTransitionDidFinish()
{
    Scene::onEnterTransitionDidFinish();
    // Left until the transition is over, unlike the best text, which has to be right from the
    // first frame shown.
    setNewBadge();
    allUpperIconMenuVisible(getIsNeedToDisplay());
}

void TitleLayer::onExit()
{
    // Takes away the key listener added in onEnter.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    Scene::onExit();
}

// May run more than once in the scene's life: it leaves without a change if the badge is not due,
// already there, or has no button to sit on.
void TitleLayer::setNewBadge()
{
    // Cut to 32 bits like the release date, so that isNewBadgeDue compares values of one width.
    const auto now = static_cast<int32_t>(std::time(nullptr));
    const auto release = static_cast<int32_t>(CommonFunction::getEntryReleaseDate());
    if (!isNewBadgeDue(PrivateUserDefault::getLastViewDateMoreApps(), now, release)) return;
    if (getChildByTag(kTagNewBadge)) return;

    engine::Node* menu = getChildByTag(isPortrait_ ? kTagSecondMenu : kTagMainMenu);
    engine::Node* item = menu ? menu->getChildByTag(kTagMakerAppsButton) : nullptr;
    if (!item) return;
    auto* badge = engine::Sprite::createWithSpriteFrameName("title_new.png");
    if (!badge) return;
    const engine::Rect box = item->getBoundingBox();
    const float badgeWidth = badge->getBoundingBox().size.width;
    // The box is in the menu's coordinates, while the badge is a child of the scene, so the menu's
    // position is added. With the button's right edge at 300 and a badge 40 wide, its centre is at
    // 290 and it reaches 310: a quarter of its width past the edge.
    badge->setPosition(menu->getPosition() + engine::Vec2(box.getMaxX() - badgeWidth * kBadgeOverhang, box.getMaxY()));
    addChild(badge, kTagNewBadge, kTagNewBadge);
}

void TitleLayer::allUpperIconMenuVisible(bool visible)
{
    engine::logDebug(kLogTag, "loaded");
    // This method only reveals icons; false leaves them as they are.
    if (!visible) return;
    engine::Node* menu = getChildByTag(kTagIconMenu);
    if (!menu) return;
    for (engine::Node* icon : menu->getChildren()) {
        if (!icon->isVisible()) icon->setVisible(true);
    }
}

void TitleLayer::startTouched(engine::Ref*)
{
    // The title music ends with the press, before the fade to the game begins.
    SoundManager::getInstance()->stopBackgroundMusic();
    screens::playClick();
    reportFlurryWithEvent("T_GAME_START");
    gameStart(GameMode::Normal);
}

void TitleLayer::rankingTouched(engine::Ref*)
{
    screens::playClick();
    rankingShowLeaderBoard(1);
    reportFlurryWithEvent("T_WORLD_RANKING");
    showInterstitialAdEveryTime();
}

void TitleLayer::moreAppsTouched(engine::Ref*)
{
    screens::playClick();
    engine::logDebug(kLogTag, "%s", __func__);
    showWallAd();
    reportFlurryWithEvent("T_RECOMMEND_BUTTON");
}

void TitleLayer::queltoMoreAppsTouched(engine::Ref*)
{
    screens::playClick();
    launchWebView("quelto_appinfo");
    // Storing the time of this visit starts the ten days again, and the badge is taken down at
    // once instead of at the next entry.
    PrivateUserDefault::setLastViewDateMoreApps(static_cast<int>(std::time(nullptr)));
    if (engine::Node* badge = getChildByTag(kTagNewBadge)) badge->removeFromParentAndCleanup(true);
    reportFlurryWithEvent("T_QUELTO_APPS");
}

void TitleLayer::soundTouched(engine::Ref*)
{
    engine::Node* menu = getChildByTag(kTagIconMenu);
    auto* toggle = menu ? dynamic_cast<engine::MenuItemToggle*>(menu->getChildByTag(kTagSoundToggle)) : nullptr;
    if (!toggle) return;
    // The index already stands for the state just chosen, so it is applied as it is, not inverted.
    const unsigned int state = toggle->getSelectedIndex();
    engine::logDebug(kLogTag, "%s toggle.selected:%d", "soundTouched", static_cast<int>(state));
    SoundManager* sound = SoundManager::getInstance();
    if (state == kSoundOn) {
        sound->setSoundEnable(true);
        sound->setBackgroundMusicEnable(true);
        sound->playBackgroundMusic(kMusic, true);
        reportFlurryWithEvent("T_SOUND_ON");
    } else {
        // Effects and music are switched as a pair, because addIconMenu reads both to choose the
        // icon the next time the title is built.
        sound->setSoundEnable(false);
        sound->setBackgroundMusicEnable(false);
        sound->stopBackgroundMusic();
        reportFlurryWithEvent("T_SOUND_OFF");
    }
}

void TitleLayer::twitterTouched(engine::Ref*)
{
    screens::playClick();
    reportFlurryWithEvent("T_TWITTER");
    // Stays up while the capture is pending; afterCaptured takes it down.
    showIndicator();
    // The scene must outlive the capture, which completes after this frame is drawn.
    engine::RefPtr<TitleLayer> self(this);
    engine::Director::getInstance()->captureScreen(
        [self](bool succeeded, const std::string& path) { self->afterCaptured(succeeded, path); }, "result.png");
}

// Runs once the capture has completed, and hands the title's share text to the host together with
// the path of the picture.
void TitleLayer::afterCaptured(bool, const std::string& outputFile)
{
    hideIndicator();
    const std::string message = share::titleMessage();
    launchTwitterWithImage(message.c_str(), outputFile.c_str());
}

void TitleLayer::helpTouched(engine::Ref*)
{
    screens::playClick();
    reportFlurryWithEvent("T_HELP");
    // Help lies over the title as a child, so the title never leaves the stage and its music and
    // listeners stay. Help's own key listener is modal, so Enter can't start a game underneath it.
    // When it closes, help reports the title's scene code itself.
    if (HelpLayer* help = HelpLayer::create()) addChild(help, kTagHelp, kTagHelp);
    allUpperIconMenuVisible(getIsNeedToDisplay());
}
