#pragma once

#include "TouchDelegate.h"
#include "engine/scene/Layer.h"

class GameScene;
namespace engine {
class EventListenerTouchOneByOne;
}

/// Takes every touch of the play screen: the first tap starts the run, then each touch goes to
/// the delegate (the game layer), classified as left or right half.
class InputLayer : public engine::Layer {
public:
    using TouchStatus = ::TouchStatus;

    static InputLayer* create();
    bool init() override;
    ~InputLayer() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return listener_ != nullptr; }
    bool isInGame() const;
    void setTouchStatus(engine::Vec2 point, bool touching);
    void setTouchMoved(engine::Vec2 point);
    GameScene* getGameScene() const;

    TouchStatus getTouchStatus() const { return touchStatus_; }
    TouchDelegate* getTouchDelegate() const { return delegate_; }
    void setTouchDelegate(TouchDelegate* delegate) { delegate_ = delegate; }  // not owned

private:
    InputLayer() = default;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);

    bool isRunStarted_ = false;
    TouchStatus touchStatus_ = TouchStatus::NoTouch;
    engine::Vec2 lastMovePoint_;
    TouchDelegate* delegate_ = nullptr;
    engine::EventListenerTouchOneByOne* listener_ = nullptr;  // retained while enabled
};
