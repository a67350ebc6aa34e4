#include "InputLayer.h"

#include "GameScene.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Touch.h"

using engine::Vec2;

InputLayer* InputLayer::create()
{
    auto* layer = new InputLayer();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

InputLayer::~InputLayer() { setTouchEnabled(false); }

bool InputLayer::init()
{
    if (!engine::Layer::init()) return false;
    setTouchEnabled(true);
    isRunStarted_ = false;
    touchStatus_ = TouchStatus::NoTouch;
    lastMovePoint_ = Vec2::ZERO;
    delegate_ = nullptr;
    return true;
}

void InputLayer::setTouchEnabled(bool enabled)
{
    if (enabled == isTouchEnabled()) return;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        dispatcher->removeEventListener(listener_);
        listener_->release();
        listener_ = nullptr;
        return;
    }
    listener_ = engine::EventListenerTouchOneByOne::create();
    listener_->retain();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    listener_->onTouchCancelled = [](engine::Touch*, engine::Event*) {};
    dispatcher->addEventListenerWithSceneGraphPriority(listener_, this);
}

GameScene* InputLayer::getGameScene() const
{
    engine::Node* layer = getParent();
    return layer ? dynamic_cast<GameScene*>(layer->getParent()) : nullptr;
}

bool InputLayer::isInGame() const
{
    const GameScene* scene = getGameScene();
    return isRunStarted_ && scene && scene->getIsGameStart() && !scene->getIsGameOver();
}

bool InputLayer::onTouchBegan(engine::Touch* touch, engine::Event*)
{
    if (isInGame()) {
        const Vec2 p = touch->getLocation();
        if (delegate_) delegate_->touchBegan(p);
        setTouchStatus(p, true);
    }
    return true;
}

void InputLayer::onTouchMoved(engine::Touch* touch, engine::Event*)
{
    if (!isInGame()) return;
    const Vec2 p = touch->getLocation();
    if (delegate_) delegate_->touchMoved(p);
    setTouchStatus(p, true);
    setTouchMoved(p);
}

void InputLayer::onTouchEnded(engine::Touch* touch, engine::Event*)
{
    const Vec2 p = touch->getLocation();
    if (isInGame()) {
        if (delegate_) delegate_->touchEnded(p);
        setTouchStatus(p, false);
        return;
    }
    if (GameScene* scene = getGameScene(); scene && !isRunStarted_) {
        isRunStarted_ = true;
        scene->gameStart();
    }
}

void InputLayer::setTouchStatus(Vec2 point, bool touching)
{
    const float half = engine::Director::getInstance()->getWinSize().width / 2.0f;
    TouchStatus status = TouchStatus::NoTouch;
    if (touching) status = point.x <= half ? TouchStatus::TouchLeft : TouchStatus::TouchRight;
    if (delegate_) delegate_->setTouchStatus(status);
    if (status != touchStatus_) {
        touchStatus_ = status;
        if (delegate_) delegate_->changeTouchStatus(status);
    }
}

void InputLayer::setTouchMoved(Vec2 point)
{
    Vec2 delta;
    if (!lastMovePoint_.isZero()) delta = point - lastMovePoint_;
    lastMovePoint_ = point;
    if (delegate_) delegate_->changeTouchMoved(delta);
}
