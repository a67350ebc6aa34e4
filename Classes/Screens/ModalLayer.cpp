#include "Screens/ModalLayer.h"

#include "Screens/ScreenHelpers.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/scene/EventListener.h"

void ModalLayer::onEnter()
{
    Layer::onEnter();
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    screens::listenToKeys(
        this, [this](screens::KeyCode code) { return onKeyPressed(code), true; }, true);
}

void ModalLayer::onExit()
{
    engine::Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    Layer::onExit();
}

void ModalLayer::menuCloseCallBack(engine::Ref*)
{
    // The pressed button's menu is still handling its touch: keep this layer, and with it the
    // menu, alive until the frame ends.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
}
