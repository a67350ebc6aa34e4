#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"
#include "engine/platform/EventKeyboard.h"

namespace engine {

class InputSink;

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH };

/// The view: frame size in pixels, design resolution in points, and the input that reaches the
/// game. Platform backends subclass it; input arrives through queueTouch and is delivered at the
/// start of the next frame.
class GLView : public Ref {
public:
    ~GLView() override;

    // Frame and design resolution.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frameSize_; }
    /// FIXED_WIDTH: both scales become frame width / design width; the design height becomes the
    /// frame height divided by that scale, rounded up to a whole point.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return designSize_; }
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    /// The drawable area in pixels (a resized window); the design picture is scaled into it with
    /// its aspect kept, letterboxed. Defaults to the frame size.
    void setDrawableSize(float width, float height);
    Size getDrawableSize() const { return drawableSize_; }
    /// Where the design picture lands in the drawable, pixels, origin bottom-left.
    Rect getViewportRect() const;
    /// Window pixels (origin top-left) to design points (origin bottom-left).
    Vec2 windowToDesign(float pixelX, float pixelY) const;

    // Input.
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void queueTouch(TouchPhase phase, int id, const Vec2& designPoint);
    /// A touch that begins beside the game's picture (the letterbox) is dropped.
    void queueTouchInWindow(TouchPhase phase, int id, float pixelX, float pixelY);
    /// Delivers the queued touches in order, keeping one Touch object per finger id; `frame` is
    /// the Director's frame, for the log.
    void dispatchQueuedTouches(InputSink* sink, uint64_t frame);
    bool hasActiveTouches() const { return !active_.empty(); }
    /// Told of every touch as it is delivered, in design points (input recording).
    using TouchObserver = std::function<void(TouchPhase phase, int id, const Vec2& designPoint)>;
    void setTouchObserver(TouchObserver observer) { touchObserver_ = std::move(observer); }
    /// Forgets queued and active touches without delivering anything (a fresh start for tests).
    void clearTouches();

    using KeyCode = EventKeyboard::KeyCode;
    /// A press of a key that is already down (auto-repeat, a second device) is dropped, and so is
    /// the release of a key that is not down.
    void queueKey(KeyCode code, bool pressed);
    /// Queues a release of every key that is down (the window lost the keyboard).
    void releaseHeldKeys();
    void dispatchQueuedKeys(InputSink* sink, uint64_t frame);
    bool isKeyHeld(KeyCode code) const;

    // Platform hooks.
    virtual bool isOpenGLReady() const { return true; }
    /// Reads platform events (window, input) into the queues.
    virtual void pollEvents() {}
    virtual void swapBuffers() {}
    virtual bool windowShouldClose() const { return false; }
    virtual void end() {}
    /// Copies text to the system clipboard; false when there is none (headless).
    virtual bool setClipboardText(const std::string& text);
    /// Opens a link in the system's browser; false when there is none (headless).
    virtual bool openURL(const std::string&) { return false; }
    virtual std::string getName() const { return name_; }

protected:
    GLView() = default;
    std::string name_;

private:
    void applyResolutionPolicy();

    struct QueuedTouch {
        TouchPhase phase;
        int id;
        Vec2 point;
    };
    Size frameSize_;
    Size designSize_;
    Size requestedDesignSize_;  // as asked for, before the policy adjusts one side
    Size drawableSize_;
    bool drawableSizeSet_ = false;  // otherwise it follows the frame size
    ResolutionPolicy policy_ = ResolutionPolicy::FIXED_WIDTH;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    std::vector<QueuedTouch> queue_;
    TouchObserver touchObserver_;
    std::vector<std::pair<int, class Touch*>> active_;  // retained touches by id
    std::vector<std::pair<KeyCode, bool>> keyQueue_;    // code, pressed
    std::vector<KeyCode> heldKeys_;
};

}  // namespace engine
