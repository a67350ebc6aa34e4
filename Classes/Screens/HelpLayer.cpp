#include "Screens/HelpLayer.h"

#include <algorithm>

#include "Platform/NativeInterface.h"
#include "Screens/ScreenHelpers.h"
#include "Utils/GameViewHelper.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr float kBackgroundFadeSeconds = 0.3f;
// The page fades faster, so its end removes the layer before the background has faded.
constexpr float kPageFadeSeconds = 0.2f;

engine::Vec2 visibleCentre()
{
    auto* director = engine::Director::getInstance();
    const engine::Size size = director->getVisibleSize();
    return director->getVisibleOrigin() + engine::Vec2(size.width * 0.5f, size.height * 0.5f);
}

}  // namespace

HelpLayer* HelpLayer::create()
{
    return engine::createAutoreleased<HelpLayer>();
}

HelpLayer* HelpLayer::createWithDefinedBackScene(GameSceneCode::Code code)
{
    HelpLayer* layer = create();
    if (layer) layer->backSceneCode_ = code;
    return layer;
}

bool HelpLayer::init()
{
    if (!Layer::init()) return false;
    onSceneEnter(GameSceneCode::Help);
    backSceneCode_ = GameSceneCode::Title;
    addBackground();
    addPage();
    // The help covers its screen: no key reaches the one underneath.
    screens::listenToKeys(
        this,
        [this](screens::KeyCode code) {
            if (screens::isBackKey(code)) closeHelp(nullptr);
            return true;
        },
        true);
    return true;
}

void HelpLayer::addBackground()
{
    auto* item = MenuItemSpriteFrame::create("help_back.png", "help_back.png",
                                             [this](engine::Ref* sender) { closeHelp(sender); });
    if (!item) return;
    const engine::Vec2 rate = GameViewHelper::getBGScaleRate();
    item->setScale(rate.x, rate.y);
    auto* menu = engine::Menu::create(item);
    if (!menu) return;
    menu->setPosition(visibleCentre());
    // The fade on the menu should show on the picture it holds.
    menu->setCascadeOpacityEnabled(true);
    addChild(menu, kTagBackMenu, kTagBackMenu);
}

void HelpLayer::addPage()
{
    auto* page = engine::Sprite::createWithSpriteFrameName("help_help.png");
    if (!page) return;
    const engine::Vec2 rate = GameViewHelper::getBGScaleRate();
    page->setPosition(visibleCentre());
    page->setScale(std::min(rate.x, rate.y));
    addChild(page, kTagPage, kTagPage);
}

void HelpLayer::closeHelp(engine::Ref*)
{
    // A second close would start the fades again while the first are running.
    if (closing_) return;
    closing_ = true;
    if (auto* menu = getChildByTag(kTagBackMenu)) {
        menu->runAction(engine::Sequence::create(engine::FadeOut::create(kBackgroundFadeSeconds),
                                                 engine::CallFunc::create([this] { removeHelp(); })));
    }
    for (int tag : {int(kTagPage), int(kTagExtra)}) {
        if (auto* node = getChildByTag(tag)) {
            node->runAction(engine::Sequence::create(engine::FadeOut::create(kPageFadeSeconds),
                                                     engine::CallFunc::create([this] { removeHelp(); })));
        }
    }
}

void HelpLayer::removeHelp()
{
    // Removing with cleanup stops the action that is calling us: stay alive until the frame ends.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
    onSceneEnter(backSceneCode_);
}
