/*
 * Builds an overlay for the play scene and turns its button presses, or the back key, into calls
 * on a delegate that it does not own. The children are made once in init, where an unseen panel
 * fixes the position that the menus are then placed by. Going back to the game and going to the
 * title both report a scene code to the host, tell the delegate and then remove the overlay; the
 * more-apps button only tells the delegate, so the overlay stays up. A null delegate is skipped,
 * and the overlay still closes.
 */
#include "Screens/PauseLayer.h"

#include "AppConstants.h"
#include "Game/GameScene.h"
#include "Platform/NativeInterface.h"
#include "Screens/ScreenHelpers.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/core/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr const char* kAtlas = "loading/main_gameimage_loading.plist";
// 128 of 255, so the run stays visible at about half brightness.
constexpr uint8_t kDimmerAlpha = 128;
constexpr float kPanelHeightRate = 0.3f;  // panel centre, fraction of the window height
constexpr float kButtonPadding = 15.0f;
constexpr float kMoreAppsGap = 10.0f;  // between the upper row and the more-apps button

// The normal and pressed states share one frame, so only the tint tells them apart. Returns
// nullptr if the item can't be made, and addButtons checks for that.
MenuItemSpriteFrame* makeButton(const std::string& frame, int tag, const engine::MenuItem::Callback& callback)
{
    auto* item = MenuItemSpriteFrame::create(frame, frame, callback);
    if (item) {
        item->setSelectedColor(screens::kPressedGray);
        item->setTag(tag);
    }
    return item;
}

}  // namespace

PauseLayer::PauseLayer()
{
    // Loaded before init runs, because init and addButtons look their frames up by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas);
}

PauseLayer* PauseLayer::create(PauseDelegate* delegate, bool flag)
{
    return engine::createAutoreleased<PauseLayer>(delegate, flag);
}

// The flag is ignored.
bool PauseLayer::init(PauseDelegate* delegate, bool)
{
    if (!Layer::init()) return false;
    delegate_ = delegate;

    auto* director = engine::Director::getInstance();
    const engine::Size win = director->getWinSize();
    auto* dimmer = engine::LayerColor::create(engine::Color4B(0, 0, 0, kDimmerAlpha), win.width, win.height);
    // Each tag doubles as the z-order, so the dimmer (1) is drawn below the menus (6 and 7).
    if (dimmer) addChild(dimmer, kTagDimmer, kTagDimmer);

    // The panel is kept invisible: it only gives the menus their place.
    if (auto* panel = engine::Sprite::createWithSpriteFrameName("main_pause.png")) {
        panel->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        const float x = director->getVisibleOrigin().x + director->getVisibleSize().width * 0.5f;
        panel->setPosition(x, win.height * kPanelHeightRate);
        // Zero opacity keeps the node and its position, which addButtons reads; the panel must
        // therefore be added before that call.
        panel->setOpacity(0);
        addChild(panel, kTagPanel, kTagPanel);
    }
    addButtons();
    return true;
}

void PauseLayer::addButtons()
{
    auto* backGame = makeButton("main_btn_backgame.png", kTagBackGameButton,
                                [this](engine::Ref* sender) { restartTouched(sender); });
    auto* backTitle = makeButton("main_btn_backtitle.png", kTagBackTitleButton,
                                 [this](engine::Ref* sender) { titleTouched(sender); });
    auto* moreApps =
        makeButton("main_btn_quelto.png", kTagMoreAppsButton, [this](engine::Ref* sender) { moreAppsTouched(sender); });
    const engine::Node* panel = getChildByTag(kTagPanel);
    const engine::Vec2 anchor = panel ? panel->getPosition() : engine::Vec2::ZERO;

    engine::Menu* menu = nullptr;
    // Both or neither: if one button is missing, the whole upper row is left out.
    if (backGame && backTitle) menu = engine::Menu::create(backGame, backTitle);
    if (menu) {
        menu->alignItemsHorizontallyWithPadding(kButtonPadding);
        menu->setPosition(anchor);
        addChild(menu, kTagMenu, kTagMenu);
    }
    engine::Menu* moreMenu = moreApps ? engine::Menu::create(moreApps) : nullptr;
    if (moreMenu) {
        const float x = menu ? menu->getPositionX() : anchor.x;
        // Measured from centre to centre: with the upper row at y 288 and a button 60 high, the
        // lower one sits at 288 - 60 - 10 = 218. Without an upper row the panel's position is the
        // base.
        const float y = (menu ? menu->getPositionY() : anchor.y) - moreApps->getContentSize().height - kMoreAppsGap;
        moreMenu->setPosition(x, y);
        addChild(moreMenu, kTagMoreAppsMenu, kTagMoreAppsMenu);
    }
}

engine::Menu* PauseLayer::getMenu() const
{
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void PauseLayer::restartTouched(engine::Ref* sender)
{
    onSceneEnter(GameSceneCode::Play);
    if (delegate_) delegate_->restartTouched();
    // Closing comes last, after the host and the delegate have been told. The sender may be null
    // here, as it is when the back key calls.
    menuCloseCallBack(sender);
}

void PauseLayer::titleTouched(engine::Ref* sender)
{
    // Disabled at once so that the button takes no second press while the overlay is closing.
    if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
    onSceneEnter(GameSceneCode::Title);
    if (delegate_) delegate_->titleTouched();
    showInterstitialAdEveryTime();
    menuCloseCallBack(sender);
}

void PauseLayer::onKeyPressed(engine::EventKeyboard::KeyCode code)
{
    if (screens::isBackKey(code)) restartTouched(nullptr);
}

void PauseLayer::moreAppsTouched(engine::Ref*)
{
    if (delegate_) delegate_->moreAppsTouched();
}
