/*
 * Turns pointer touches and finger keys into presses for the delegate. A key does not call the
 * delegate itself: it queues a touch with its own id in the view, which is handled by the same
 * touch callbacks as a pointer's. Those callbacks track which source is down and drop the events
 * of one while the other is held. Until the run has started nothing reaches the delegate, and the
 * first release that passes this filter starts the game through the scene two levels up.
 */
#include "Game/InputLayer.h"

#include "Game/GameScene.h"
#include "Screens/ScreenHelpers.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Touch.h"
#include "engine/scene/EventListener.h"

using engine::Vec2;

InputLayer* InputLayer::create()
{
    return engine::createAutoreleased<InputLayer>();
}

InputLayer::~InputLayer()
{
    // The listener's callbacks capture this layer, so it is removed and its reference given back
    // before the layer goes.
    setTouchEnabled(false);
}

bool InputLayer::init()
{
    if (!engine::Layer::init()) return false;
    setTouchEnabled(true);
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::EventKeyboard::KeyCode code, engine::Event*) { onFingerKey(code, true); };
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event*) { onFingerKey(code, false); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    isRunStarted_ = false;
    touchStatus_ = TouchStatus::NoTouch;
    lastMovePoint_ = Vec2::ZERO;
    delegate_ = nullptr;
    return true;
}

void InputLayer::setTouchEnabled(bool enabled)
{
    // Whether listener_ is set is the enabled state itself; leaving early on no change keeps each
    // retain paired with one release.
    if (enabled == isTouchEnabled()) return;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        dispatcher->removeEventListener(listener_);
        listener_->release();
        listener_ = nullptr;
        // Presses that end while the touches are off are not heard: start again with none down.
        if (keyTouchDown_) queueKeyTouch(engine::GLView::TouchPhase::Cancelled);
        // The removed listener can no longer count these down. A key let go after touches are back
        // on finds 0 here and queues nothing.
        fingerKeysDown_ = 0;
        keyTouchDown_ = false;
        pointerTouchesDown_ = 0;
        return;
    }
    listener_ = engine::EventListenerTouchOneByOne::create();
    listener_->retain();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    // A cancelled touch is only taken off the books; unlike an ended one it cannot start the run.
    listener_->onTouchCancelled = [this](engine::Touch* touch, engine::Event*) {
        if (touch->getID() == kKeyTouchId) {
            keyTouchDown_ = false;
        } else if (pointerTouchesDown_ > 0) {
            --pointerTouchesDown_;
        }
    };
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

void InputLayer::onFingerKey(engine::EventKeyboard::KeyCode code, bool pressed)
{
    if (!screens::isFingerKey(code) || !isTouchEnabled()) return;
    // Space and Up held together are one key.
    if (pressed) {
        // Only the change from 0 to 1 begins a touch and only the change back to 0 ends it: Space
        // down (1) begins, Up down (2) and Space up (1) do nothing, Up up (0) ends.
        if (fingerKeysDown_++ == 0) queueKeyTouch(engine::GLView::TouchPhase::Began);
    } else if (fingerKeysDown_ > 0 && --fingerKeysDown_ == 0) {
        queueKeyTouch(engine::GLView::TouchPhase::Ended);
    }
}

void InputLayer::queueKeyTouch(engine::GLView::TouchPhase phase)
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view) return;
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    view->queueTouch(phase, kKeyTouchId, Vec2(window.width / 2.0f, window.height / 2.0f));
}

bool InputLayer::isOnlySourceDown(int touchId) const
{
    // Pointers are not checked against each other, only against the key, so a second finger still
    // counts as the only source.
    return touchId == kKeyTouchId ? pointerTouchesDown_ == 0 : !keyTouchDown_;
}

bool InputLayer::onTouchBegan(engine::Touch* touch, engine::Event*)
{
    const bool alone = isOnlySourceDown(touch->getID());
    if (touch->getID() == kKeyTouchId) {
        keyTouchDown_ = true;
    } else {
        ++pointerTouchesDown_;
    }
    // The touch is claimed even when the game must not see it, so that its end comes back and the
    // counts stay balanced.
    if (!alone) return true;
    if (isInGame()) {
        const Vec2 p = touch->getLocation();
        if (delegate_) delegate_->touchBegan(p);
        setTouchStatus(p, true);
    }
    return true;
}

void InputLayer::onTouchMoved(engine::Touch* touch, engine::Event*)
{
    if (!isInGame() || !isOnlySourceDown(touch->getID())) return;
    const Vec2 p = touch->getLocation();
    if (delegate_) delegate_->touchMoved(p);
    setTouchStatus(p, true);
    setTouchMoved(p);
}

void InputLayer::onTouchEnded(engine::Touch* touch, engine::Event*)
{
    if (touch->getID() == kKeyTouchId) {
        keyTouchDown_ = false;
    } else if (pointerTouchesDown_ > 0) {
        --pointerTouchesDown_;
    }
    // The touch is taken off first, so only the other source matters here. If a key is tapped
    // while a finger is down, pointerTouchesDown_ is 1 and the key's release is dropped.
    if (!isOnlySourceDown(touch->getID())) return;
    const Vec2 p = touch->getLocation();
    if (isInGame()) {
        if (delegate_) delegate_->touchEnded(p);
        setTouchStatus(p, false);
        return;
    }
    // Reached when no game is running: before the start, or after game over, when isRunStarted_ is
    // already true and keeps gameStart from being called again.
    if (GameScene* scene = getGameScene(); scene && !isRunStarted_) {
        isRunStarted_ = true;
        scene->gameStart();
    }
}

void InputLayer::setTouchStatus(Vec2 point, bool touching)
{
    const float half = engine::Director::getInstance()->getWinSize().width / 2.0f;
    TouchStatus status = TouchStatus::NoTouch;
    // The middle belongs to the left: at a width of 1000, x = 500 is left and 501 is right.
    if (touching) status = point.x <= half ? TouchStatus::TouchLeft : TouchStatus::TouchRight;
    if (delegate_) delegate_->setTouchStatus(status);
    // The delegate hears the status on every call but a change only once: dragging within the left
    // half reports no change, crossing the middle does. The field is updated first, so a delegate
    // that reads it back sees the new value.
    if (status != touchStatus_) {
        touchStatus_ = status;
        if (delegate_) delegate_->changeTouchStatus(status);
    }
}

void InputLayer::setTouchMoved(Vec2 point)
{
    Vec2 delta;
    // A zero last point stands for no move so far and gives a zero delta. After that, a move from
    // (100, 50) to (104, 50) gives (4, 0).
    if (!lastMovePoint_.isZero()) delta = point - lastMovePoint_;
    lastMovePoint_ = point;
    if (delegate_) delegate_->changeTouchMoved(delta);
}
