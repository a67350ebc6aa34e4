#pragma once

#include "Game/TouchDelegate.h"
#include "engine/platform/EventKeyboard.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Layer.h"

class GameScene;
namespace engine {
class EventListenerTouchOneByOne;
}

/// Takes every touch of the play screen: the first tap starts the run, then each touch goes to
/// the delegate (the game layer), classified as left or right half. The finger keys (Space, Up, a
/// gamepad's A) are a touch of their own at the middle of the screen, so they are recorded and
/// replayed like one; while a key and a pointer are both down the game sees a single press.
class InputLayer : public engine::Layer {
public:
    using TouchStatus = ::TouchStatus;
    /// The id of the touch the finger keys make (mouse and fingers use 0 and up from 1).
    static constexpr int kKeyTouchId = 100;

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
    friend struct engine::AutoreleasedAccess;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onFingerKey(engine::EventKeyboard::KeyCode code, bool pressed);
    /// False for the press or release of one source while the other is down.
    bool isOnlySourceDown(int touchId) const;
    void queueKeyTouch(engine::GLView::TouchPhase phase);

    bool isRunStarted_ = false;
    TouchStatus touchStatus_ = TouchStatus::NoTouch;
    engine::Vec2 lastMovePoint_;
    TouchDelegate* delegate_ = nullptr;
    engine::EventListenerTouchOneByOne* listener_ = nullptr;  // retained while enabled
    int fingerKeysDown_ = 0;
    bool keyTouchDown_ = false;
    int pointerTouchesDown_ = 0;
};
