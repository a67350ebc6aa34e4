/*
 * Shows the result of a finished run: the score, the best score, a badge for a new record and
 * buttons for title, retry and sharing. The layout is built once at creation, from the buttons
 * upwards, because the panel is placed against the buttons and the score blocks and badge against
 * the panel. Entering the screen decides on the badge, which also starts the particles and the
 * delayed review popup; music and the interstitial ad wait until the transition has finished. The
 * play count for that ad is either handed in by sceneWithResult or counted here. Leaving through
 * title or retry fades to a new scene.
 */
#include "Screens/ClearLayer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "AppConstants.h"
#include "Game/GameScene.h"
#include "Platform/NativeInterface.h"
#include "Screens/ScreenHelpers.h"
#include "Screens/ShareText.h"
#include "Screens/TitleLayer.h"
#include "Utils/GameViewHelper.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/SoundManager.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Transition.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/storage/UserDefault.h"

namespace {

// The constructor loads these frames and the destructor drops them together with their texture, so
// both names must belong to the same atlas.
constexpr const char* kAtlas = "ending_gameimage_new.plist";
constexpr const char* kAtlasTexture = "ending_gameimage_new.png";
constexpr const char* kMusic = "BGM_Result.mp3";
constexpr const char* kParticles = "ending_particle.plist";
constexpr const char* kReviewKey = "callReviewPopup";
constexpr float kFadeSeconds = 0.8f;
constexpr float kReviewDelaySeconds = 1.0f;

// Layout, in points.
constexpr float kButtonY = 270.0f;
constexpr float kButtonYWide = 135.0f;
constexpr float kButtonPadding = 20.0f;
constexpr float kPanelTopMargin = 110.0f;
constexpr float kPanelAboveButtons = 10.0f;  // when the panel has to be raised
constexpr float kBestRightMargin = 20.0f;
constexpr float kBadgeXRate = 0.7f;    // of the panel's width
constexpr float kBadgeOverTop = 0.3f;  // of the badge's height, below the panel's top
constexpr float kBadgeScale = 0.9f;
// Lifts the emitter above the visible top edge, so its origin is off the screen.
constexpr float kParticlesAboveTop = 150.0f;

// An anchor's y is the share of the label's height that lies below its position: a number 40
// points high with 0.15, placed at y = 0, reaches from -6 to 34.
struct LabelStyle {
    float fontSize;
    engine::Vec2 anchor;
    engine::TextHAlignment alignment;
};
// The score block: number, unit, caption.
constexpr LabelStyle kScoreNumber{35.0f, {0.0f, 0.15f}, engine::TextHAlignment::RIGHT};
constexpr LabelStyle kScoreUnit{30.0f, {0.0f, 0.7f}, engine::TextHAlignment::LEFT};
constexpr LabelStyle kScoreCaption{20.0f, {0.5f, 0.7f}, engine::TextHAlignment::CENTER};
// The best block.
constexpr LabelStyle kBestNumber{22.0f, {0.0f, 0.15f}, engine::TextHAlignment::RIGHT};
constexpr LabelStyle kBestUnit{18.0f, {0.0f, 0.72f}, engine::TextHAlignment::LEFT};
constexpr LabelStyle kBestCaption{18.0f, {0.5f, 0.6f}, engine::TextHAlignment::CENTER};

engine::Label* makeLabel(const std::string& text, const LabelStyle& style)
{
    auto* label = engine::Label::createWithTTF(text, kMainFontPath, style.fontSize, engine::Size::ZERO, style.alignment,
                                               engine::TextVAlignment::BOTTOM);
    if (!label) return nullptr;
    label->setAnchorPoint(style.anchor);
    return label;
}

std::string formatNumber(long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters and the terminator, so 32 bytes
    // always suffice.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

// A missing node counts as zero size, so the layout sums below need no null checks of their own.
engine::Size boxSize(const engine::Node* node)
{
    return node ? node->getBoundingBox().size : engine::Size::ZERO;
}

/// Places number, unit and caption as one block: the unit right of the number at half its
/// height, the caption centred over both on the number's top.
void placeBlockLabels(engine::Label* number, engine::Label* unit, engine::Label* caption)
{
    // For a number of 100 x 40 and a unit 20 wide, the unit goes to (100, 20) and the caption to
    // (60, 40), the middle of the joint width of 120.
    const engine::Size numberSize = boxSize(number);
    const engine::Size unitSize = boxSize(unit);
    if (number) number->setPosition(0.0f, 0.0f);
    if (unit) unit->setPosition(numberSize.width, numberSize.height * 0.5f);
    if (caption) caption->setPosition((numberSize.width + unitSize.width) * 0.5f, numberSize.height);
}

engine::Size blockSize(const engine::Node* number, const engine::Node* unit, const engine::Node* caption,
                       bool captionMayWiden)
{
    const engine::Size n = boxSize(number), u = boxSize(unit), c = boxSize(caption);
    float width = n.width + u.width;
    // With number and unit 120 wide together and a caption of 150, the block is 150 wide when the
    // caption may widen it and 120 otherwise.
    if (captionMayWiden) width = std::max(width, c.width);
    return {width, std::max(n.height + c.height, u.height)};
}

void addToBlock(engine::Node* block, engine::Node* child, int tag)
{
    // The tag serves as the draw order too, so changing a tag's value can also change what covers
    // what.
    if (child) block->addChild(child, tag, tag);
}

}  // namespace

ClearLayer::ClearLayer()
{
    // Must happen before initWithResult, which creates its sprites by frame name from this atlas.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas);
}

ClearLayer::~ClearLayer()
{
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kAtlas);
    engine::TextureCache::getInstance()->removeTextureForKey(kAtlasTexture);
}

engine::Scene* ClearLayer::sceneWithResult(GameMode mode, long long score, int countedPlay)
{
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    if (ClearLayer* layer = createWithResult(mode, score)) {
        // Set before the scene is entered, since showInterstitialAd reads it when the transition
        // ends. Zero or less means that the play has not been counted yet.
        layer->countedPlay_ = countedPlay;
        scene->addChild(layer, 1, 1);
    }
    return scene;
}

ClearLayer* ClearLayer::createWithResult(GameMode mode, long long score)
{
    return engine::createAutoreleasedWith<ClearLayer>(&ClearLayer::initWithResult, mode, score);
}

bool ClearLayer::initWithResult(GameMode mode, long long score)
{
    if (!Layer::init()) return false;
    // Mode, score and screen measures must be set before the layout call, which reads them for the
    // labels and positions.
    gameMode_ = mode;
    score_ = score;
    winSize_ = engine::Director::getInstance()->getWinSize();
    centre_ = engine::Vec2(winSize_.width * 0.5f, winSize_.height * 0.5f);
    initPortraitLayoutNew();
    return true;
}

void ClearLayer::initPortraitLayoutNew()
{
    // Needed before addButtonMenu, which scales every button by it.
    buttonScale_ = screens::largeButtonScale();
    if (auto* background = engine::Sprite::createWithSpriteFrameName("new/ending_back.png")) {
        const engine::Vec2 rate = GameViewHelper::getBGScaleRate();
        background->setPosition(centre_);
        background->setScaleX(rate.x);
        background->setScaleY(rate.y);
        addChild(background, kTagBackground, kTagBackground);
    }
    // The order is fixed by the values handed on: the top of the buttons decides where the panel
    // may stand, and the panel's box places both score blocks and the badge.
    const float buttonsTop = addButtonMenu();
    const engine::Rect panel = addPanel(buttonsTop);
    setScoreLabelNew(panel.getMinY());
    setBestScoreLabelNew(panel.getMinY());
    addNewRecordBadge(panel);
}

/// Returns the top of the buttons: the menu's line plus the retry button's height.
float ClearLayer::addButtonMenu()
{
    // Both states use the same frame; a pressed button differs only by its gray colour.
    auto makeButton = [this](const std::string& frame, const engine::MenuItem::Callback& callback) {
        auto* item = MenuItemSpriteFrame::create(frame, frame, callback);
        if (!item) return item;
        item->setSelectedColor(screens::kPressedGray);
        // Bottom edge on the menu's line.
        item->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        // Scaled before the retry button is measured below, so that the returned top fits the
        // buttons as drawn.
        item->setScale(buttonScale_);
        return item;
    };
    auto* title = makeButton("new/ending_btn_title.png", [this](engine::Ref* sender) { titleTouched(sender); });
    auto* retry = makeButton("new/ending_btn_retry.png", [this](engine::Ref* sender) { retryTouched(sender); });
    auto* share = makeButton("new/ending_btn_twitter.png", [this](engine::Ref* sender) { twitterTouched(sender); });
    const float buttonHeight = boxSize(retry).height;
    const float menuY = GameViewHelper::isAspectRatioWidePortrait() ? kButtonYWide : kButtonY;
    // The menu is built with all three buttons or not at all. The top is still returned in either
    // case, so the panel gets a place.
    if (title && retry && share) {
        if (auto* menu = engine::Menu::create(title, retry, share)) {
            menu->setPosition(centre_.x, menuY);
            menu->alignItemsHorizontallyWithPadding(kButtonPadding);
            addChild(menu, kTagButtonMenu, kTagButtonMenu);
        }
    }
    return menuY + buttonHeight;
}

/// Hangs the panel from the top of the screen, or stands it just above the buttons when it
/// would reach down over them. Returns its bounding box.
engine::Rect ClearLayer::addPanel(float buttonsTop)
{
    auto* panel = engine::Sprite::createWithSpriteFrameName("new/ending_detailback.png");
    // An empty box just above the buttons stands in for the panel, so the score blocks still get a
    // sensible bottom line.
    if (!panel) return engine::Rect(centre_.x, buttonsTop + kPanelAboveButtons, 0.0f, 0.0f);
    const float height = boxSize(panel).height;
    // On a screen 960 high, a panel of 300 gets its centre at 960 - 110 - 150 = 700 and its bottom
    // at 550. With buttons reaching up to 350 it stays there; with buttons up to 600 it moves to
    // 600 + 10 + 150 = 760, bottom at 610.
    panel->setPosition(centre_.x, winSize_.height - kPanelTopMargin - height * 0.5f);
    if (panel->getBoundingBox().getMinY() < buttonsTop) {
        panel->setPosition(centre_.x, buttonsTop + kPanelAboveButtons + height * 0.5f);
    }
    addChild(panel, kTagPanel, kTagPanel);
    return panel->getBoundingBox();
}

void ClearLayer::addNewRecordBadge(const engine::Rect& panel)
{
    auto* badge = engine::Sprite::createWithSpriteFrameName("new/ending_newrecord.png");
    if (!badge) return;
    // The height is read before setScale, so kBadgeOverTop refers to the badge's unscaled height.
    badge->setPosition(panel.size.width * kBadgeXRate, panel.getMaxY() - boxSize(badge).height * kBadgeOverTop);
    badge->setScale(kBadgeScale);
    // Stays hidden until onEnter has compared the score with the best.
    badge->setVisible(false);
    addChild(badge, kTagNewRecord, kTagNewRecord);
}

void ClearLayer::setScoreLabelNew(float bottom)
{
    scoreLabel_ = makeLabel(formatNumber(score_), kScoreNumber);
    scorePtLabel_ = makeLabel("m", kScoreUnit);
    scoreTitleLabel_ = makeLabel("今回の結果", kScoreCaption);
    placeBlockLabels(scoreLabel_, scorePtLabel_, scoreTitleLabel_);

    // The caption may not widen this block: the block is centred by the width of number and unit,
    // and the caption is centred over those two as well.
    const engine::Size size = blockSize(scoreLabel_, scorePtLabel_, scoreTitleLabel_, false);
    // Fully transparent: it only groups the three labels, so that they can be placed as one.
    auto* block = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0));
    if (!block) return;
    block->setContentSize(size);
    auto* director = engine::Director::getInstance();
    const float visibleCentreX = director->getVisibleOrigin().x + director->getVisibleSize().width * 0.5f;
    // The position is the block's left edge: with the visible centre at 320 and a width of 120 it
    // lies at 260.
    block->setPosition(visibleCentreX - size.width * 0.5f, bottom);
    addToBlock(block, scoreTitleLabel_, kTagScoreCaption);
    addToBlock(block, scoreLabel_, kTagScoreNumber);
    addToBlock(block, scorePtLabel_, kTagScoreUnit);
    addChild(block, kTagScoreBlock, kTagScoreBlock);
}

void ClearLayer::setBestScoreLabelNew(float bottom)
{
    const long long best = GameScene::getBestPoint(gameMode_, 1);
    bestLabel_ = makeLabel(formatNumber(best), kBestNumber);
    bestPtLabel_ = makeLabel("m", kBestUnit);
    bestTitleLabel_ = makeLabel("BEST", kBestCaption);
    placeBlockLabels(bestLabel_, bestPtLabel_, bestTitleLabel_);

    // A short best is narrower than its caption: the caption then sets the width.
    const engine::Size size = blockSize(bestLabel_, bestPtLabel_, bestTitleLabel_, true);
    auto* block = engine::LayerColor::create(engine::Color4B(0, 0, 0, 0));
    if (!block) return;
    block->setContentSize(size);
    // Measured from the right edge, so a longer best grows to the left: 640 - 150 - 20 puts a
    // block of 150 at x = 470.
    block->setPosition(winSize_.width - size.width - kBestRightMargin, bottom);
    addToBlock(block, bestTitleLabel_, kTagBestCaption);
    addToBlock(block, bestLabel_, kTagBestNumber);
    addToBlock(block, bestPtLabel_, kTagBestUnit);
    addChild(block, kTagBestBlock, kTagBestBlock);
}

void ClearLayer::onEnter()
{
    Layer::onEnter();
    onSceneEnter(GameSceneCode::Result);
    showNewRecord();
    // Registered on every entrance and removed in onExit. Confirm keys act as the retry button;
    // other keys are answered with false. The null sender is fine because retryTouched does not
    // use it.
    screens::listenToKeys(this, [this](screens::KeyCode code) {
        if (!screens::isConfirmKey(code)) return false;
        retryTouched(nullptr);
        return true;
    });
}

/// The play scene has already stored a better run as the best, so a run equal to the best is new.
void ClearLayer::showNewRecord()
{
    engine::Node* badge = getChildByTag(kTagNewRecord);
    if (!badge) return;
    const long long best = GameScene::getBestPoint(gameMode_, 1);
    // A score of 0 earns no badge even while the best is still 0. With a best of 500, a score of
    // 500 shows the badge and 499 does not.
    const bool isNewRecord = score_ >= 1 && score_ >= best;
    badge->setVisible(isNewRecord);
    if (!isNewRecord) return;
    particleEnding();
    // Only a new record leads to the review popup, one second after the entrance.
    scheduleOnce([this](float dt) { callReviewPopup(dt); }, kReviewDelaySeconds, kReviewKey);
}

void ClearLayer::particleEnding()
{
    auto* particles = engine::ParticleSystem::create(kParticles);
    if (!particles) return;
    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    particles->setPosition(origin.x + visible.width * 0.5f, origin.y + visible.height + kParticlesAboveTop);
    addChild(particles, kTagParticles, kTagParticles);
}

// Takes the timer's elapsed time only to fit the scheduler's callback; the value is not needed.
void ClearLayer::callReviewPopup(float)
{
    showReviewPopup();
}

void ClearLayer::onEnterTransitionDidFinish()
{
    // Runs after the fade into this screen has ended, so neither the music nor the ad starts while
    // the previous scene is still being faded out.
    Layer::onEnterTransitionDidFinish();
    SoundManager::getInstance()->playBackgroundMusic(kMusic, true);
    showInterstitialAd();
}

int ClearLayer::countPlay()
{
    // The count keeps its 32-bit slot: saturate rather than overflow.
    const auto next = [] {
        const int count = PrivateUserDefault::getPlayCount();
        // At 2147483647 the count stays where it is, because adding 1 to that int would be
        // undefined behaviour.
        return count < std::numeric_limits<int>::max() ? count + 1 : count;
    };
    // The body may run again when the file was busy: it reads the count there again.
    engine::UserDefault::getInstance()->transact([next] { PrivateUserDefault::setPlayCount(next()); });
    // Read back from the store rather than remembered from the transaction, whose body may have
    // run more than once.
    return PrivateUserDefault::getPlayCount();
}

void ClearLayer::showInterstitialAd()
{
    // A run kept at its crash was counted with it; a second entrance counts a play of its own.
    const int count = countedPlay_ > 0 ? countedPlay_ : countPlay();
    countedPlay_ = 0;
    reportFlurryWithGameCount(count);
    showInterstitialAdWithCount(count);
}

void ClearLayer::onExit()
{
    // Without this, a layer that is entered again would hold two key listeners, and one key press
    // could start retry twice.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    Layer::onExit();
}

void ClearLayer::titleTouched(engine::Ref* sender)
{
    // A second tap during the fade must not start a second transition.
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
    // Stopped before the click is played and the fade begins, so the result music does not run on
    // into the next scene.
    SoundManager::getInstance()->stopBackgroundMusic();
    screens::playClick();
    reportFlurryWithEvent("E_TITLE_BUTTON");
    showInterstitialAdEveryTime();
    if (TitleLayer* title = TitleLayer::scene()) {
        engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, title));
    }
}

void ClearLayer::retryTouched(engine::Ref*)
{
    SoundManager::getInstance()->stopBackgroundMusic();
    screens::playClick();
    reportFlurryWithEvent("E_RETRY_BUTTON");
    // Starts a run in Normal mode, whatever mode the shown result came from.
    if (GameScene* game = GameScene::sceneWithGameMode(GameMode::Normal)) {
        engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(kFadeSeconds, game));
    }
}

void ClearLayer::twitterTouched(engine::Ref*)
{
    screens::playClick();
    reportFlurryWithEvent("E_TWITTER");
    // Kept in a local variable because the pointer passed on the next line is valid only as long
    // as this string lives. The screen and its music stay as they are.
    const std::string message = share::resultMessage(score_);
    launchTwitterWithMessage(message.c_str());
}
