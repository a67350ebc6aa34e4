/*
 * Fits a design resolution into the window and turns window input into touches and keys for an
 * InputSink. The frame size and policy give the scales and design size; the drawable size then
 * gives the viewport, through which window pixels become design points. Input is queued first and
 * delivered when the dispatch methods are called, in the order it was queued. active_ holds one
 * retained Touch per finger that is down, and heldKeys_ the keys that are down.
 */
#include "engine/platform/GLView.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/platform/InputSink.h"
#include "engine/platform/Touch.h"

namespace engine {

namespace {
// A computed side within this much of a whole point is that point (1280 x 720 over a 480-point
// design width is exactly 270 points high, whatever float rounding says).
constexpr double kWholePointSlack = 1e-3;
constexpr const char* kTag = "GLView";

// A key added to the enum needs a case here, or the log shows it as "?".
const char* keyName(GLView::KeyCode code)
{
    switch (code) {
    case GLView::KeyCode::Space: return "space";
    case GLView::KeyCode::UpArrow: return "up";
    case GLView::KeyCode::Escape: return "escape";
    case GLView::KeyCode::Enter: return "enter";
    case GLView::KeyCode::GamepadA: return "pad-a";
    case GLView::KeyCode::GamepadStart: return "pad-start";
    }
    return "?";
}

const char* phaseName(GLView::TouchPhase phase)
{
    switch (phase) {
    case GLView::TouchPhase::Began: return "began";
    case GLView::TouchPhase::Moved: return "moved";
    case GLView::TouchPhase::Ended: return "ended";
    case GLView::TouchPhase::Cancelled: return "cancelled";
    }
    return "?";
}
}  // namespace

GLView::~GLView()
{
    clearTouches();
}

// The drawable follows the frame until setDrawableSize has been called once; from then on it keeps
// its own size. The scales are worked out again only if a design size has been requested.
void GLView::setFrameSize(float width, float height)
{
    frameSize_ = Size(width, height);
    if (!drawableSizeSet_) drawableSize_ = frameSize_;
    if (requestedDesignSize_.width > 0.0f && requestedDesignSize_.height > 0.0f) applyResolutionPolicy();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // A size that is not positive is ignored and the previous design and policy stay in force.
    if (width <= 0.0f || height <= 0.0f) return;
    requestedDesignSize_ = Size(width, height);
    policy_ = policy;
    applyResolutionPolicy();
}

void GLView::applyResolutionPolicy()
{
    // Starts from the requested size, not the last result, so a side stretched by a fixed policy
    // does not carry over into the next resize.
    designSize_ = requestedDesignSize_;
    if (frameSize_.width <= 0.0f || frameSize_.height <= 0.0f) {
        // Without a frame there is nothing to divide by; scales of 1 keep later divisions by them
        // valid.
        scaleX_ = scaleY_ = 1.0f;
        return;
    }
    const double frameW = frameSize_.width;
    const double frameH = frameSize_.height;
    const double designW = requestedDesignSize_.width;
    const double designH = requestedDesignSize_.height;
    double scaleX = frameW / designW;
    double scaleY = frameH / designH;
    switch (policy_) {
    case ResolutionPolicy::EXACT_FIT: break;
    // For a 480 x 320 design in a 1280 x 720 frame the scales are 2.667 and 2.25. NO_BORDER takes
    // 2.667 and overflows the height, SHOW_ALL takes 2.25 and leaves space at the sides.
    case ResolutionPolicy::NO_BORDER: scaleX = scaleY = std::max(scaleX, scaleY); break;
    case ResolutionPolicy::SHOW_ALL: scaleX = scaleY = std::min(scaleX, scaleY); break;
    case ResolutionPolicy::FIXED_WIDTH:
        scaleY = scaleX;
        // The free side is rounded up so the design covers the frame: 1366 x 768 at width 480
        // gives 269.86, hence 270 points. The slack is taken off first, so a result a hair above
        // 270 does not become 271.
        designSize_.height = static_cast<float>(std::ceil(frameH * designW / frameW - kWholePointSlack));
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        scaleX = scaleY;
        designSize_.width = static_cast<float>(std::ceil(frameW * designH / frameH - kWholePointSlack));
        break;
    }
    scaleX_ = static_cast<float>(scaleX);
    scaleY_ = static_cast<float>(scaleY);
}

// Only NO_BORDER hides part of the design: 480 x 320 in a 1280 x 720 frame has scale 2.667, so 480
// x 270 points are visible.
Size GLView::getVisibleSize() const
{
    if (policy_ != ResolutionPolicy::NO_BORDER) return designSize_;
    return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
}

Vec2 GLView::getVisibleOrigin() const
{
    if (policy_ != ResolutionPolicy::NO_BORDER) return Vec2::ZERO;
    const Size visible = getVisibleSize();
    // The hidden part is split evenly between both sides: with 270 of 320 points visible the
    // origin is at y = 25.
    return Vec2((designSize_.width - visible.width) * 0.5f, (designSize_.height - visible.height) * 0.5f);
}

void GLView::setDrawableSize(float width, float height)
{
    drawableSize_ = Size(width, height);
    drawableSizeSet_ = true;
}

Rect GLView::getViewportRect() const
{
    // The design picture at the frame's pixel size, scaled into the drawable with its aspect kept.
    // A design side rounded up to whole points overhangs the frame by a fraction of a pixel: the
    // frame is the picture then, or the letterbox would take a pixel off the other side.
    const float pictureW = std::min(designSize_.width * scaleX_, std::max(frameSize_.width, 1.0f));
    const float pictureH = std::min(designSize_.height * scaleY_, std::max(frameSize_.height, 1.0f));
    if (pictureW <= 0.0f || pictureH <= 0.0f) return Rect(Vec2::ZERO, drawableSize_);
    // The smaller ratio keeps the whole picture inside. A 1080 x 720 picture in a 2560 x 1440
    // drawable gets min(2.37, 2) = 2, so it is 2160 x 1440 with 200 pixels free on the left and
    // right.
    const float fit = std::min(drawableSize_.width / pictureW, drawableSize_.height / pictureH);
    const float width = pictureW * fit;
    const float height = pictureH * fit;
    return Rect((drawableSize_.width - width) * 0.5f, (drawableSize_.height - height) * 0.5f, width, height);
}

Vec2 GLView::windowToDesign(float pixelX, float pixelY) const
{
    const Rect viewport = getViewportRect();
    if (viewport.size.width <= 0.0f || viewport.size.height <= 0.0f) return Vec2::ZERO;
    // Window pixels count down from the top while design points count up from the bottom, so y is
    // flipped before scaling.
    const float fromBottom = drawableSize_.height - pixelY;
    return Vec2((pixelX - viewport.origin.x) / viewport.size.width * designSize_.width,
                (fromBottom - viewport.origin.y) / viewport.size.height * designSize_.height);
}

void GLView::queueTouch(TouchPhase phase, int id, const Vec2& designPoint)
{
    queue_.push_back(QueuedTouch{phase, id, designPoint});
}

void GLView::queueTouchInWindow(TouchPhase phase, int id, float pixelX, float pixelY)
{
    const Vec2 point = windowToDesign(pixelX, pixelY);
    const bool inPicture =
        point.x >= 0.0f && point.y >= 0.0f && point.x <= designSize_.width && point.y <= designSize_.height;
    // Only the start of a touch is tested, so a drag that leaves the picture still reports its
    // moves and its end. The later phases of a touch dropped here find no entry in active_ and are
    // ignored on dispatch.
    if (phase == TouchPhase::Began && !inPicture) {
        logDebug(kTag, "touch beside the picture at %.1f,%.1f dropped", point.x, point.y);
        return;
    }
    queueTouch(phase, id, point);
}

void GLView::dispatchQueuedTouches(InputSink* sink, uint64_t frame)
{
    std::vector<QueuedTouch> queued;
    // Swapped out first, so touches queued by a callback wait for the next call and do not disturb
    // this loop.
    queued.swap(queue_);
    for (const QueuedTouch& item : queued) {
        // Window tests match these lines: where a click landed, and in which frame it was seen.
        logDebug(kTag, "touch %s %d at %.1f,%.1f frame %llu", phaseName(item.phase), item.id, item.point.x,
                 item.point.y, static_cast<unsigned long long>(frame));
        auto active = std::find_if(active_.begin(), active_.end(), [&](const auto& a) { return a.first == item.id; });
        if (item.phase == TouchPhase::Began) {
            // A finger that begins again without having ended: the old touch is over.
            if (active != active_.end()) {
                // The sink is sent no end or cancel for the old touch, only the new began.
                active->second->release();
                active_.erase(active);
            }
            // The observer is told before the sink, also when there is no sink, but not of phases
            // dropped for want of an active touch.
            if (touchObserver_) touchObserver_(item.phase, item.id, item.point);
            Touch* touch = Touch::create(item.id, item.point);
            // This reference belongs to the entry in active_; it is given back when the touch
            // ends, begins again or is cleared.
            touch->retain();
            active_.emplace_back(item.id, touch);
            if (sink) sink->dispatchTouchBegan(touch);
            continue;
        }
        if (active == active_.end()) continue;  // moves and ends of a finger that never began
        if (touchObserver_) touchObserver_(item.phase, item.id, item.point);
        Touch* touch = active->second;
        touch->moveTo(item.point);
        if (item.phase == TouchPhase::Moved) {
            if (sink) sink->dispatchTouchMoved(touch);
            continue;
        }
        // Taken out before the sink is called, so a callback that runs clearTouches cannot release
        // this touch a second time. The reference itself is held until the call has returned.
        active_.erase(active);
        if (sink) {
            if (item.phase == TouchPhase::Ended) {
                sink->dispatchTouchEnded(touch);
            } else {
                sink->dispatchTouchCancelled(touch);
            }
        }
        touch->release();
    }
}

// Forgets keys as well as touches, queued and held alike, and tells the sink nothing: no cancel
// and no key up is sent.
void GLView::clearTouches()
{
    queue_.clear();
    keyQueue_.clear();
    heldKeys_.clear();
    for (auto& [id, touch] : active_) touch->release();
    active_.clear();
}

void GLView::queueKey(KeyCode code, bool pressed)
{
    const auto held = std::find(heldKeys_.begin(), heldKeys_.end(), code);
    // Drops events that change nothing: a repeated down while the key is held, and an up for a key
    // that is not. Downs and ups of a key therefore alternate in the queue.
    if (pressed == (held != heldKeys_.end())) return;
    if (pressed) {
        heldKeys_.push_back(code);
    } else {
        heldKeys_.erase(held);
    }
    keyQueue_.emplace_back(code, pressed);
}

void GLView::releaseHeldKeys()
{
    // A copy, because queueKey erases from heldKeys_ while this loop runs. The key ups are only
    // queued and reach the sink at the next dispatchQueuedKeys.
    const std::vector<KeyCode> held = heldKeys_;
    for (KeyCode code : held) queueKey(code, false);
}

// Reflects what has been queued, so it can be true before the sink has heard of the press.
bool GLView::isKeyHeld(KeyCode code) const
{
    return std::find(heldKeys_.begin(), heldKeys_.end(), code) != heldKeys_.end();
}

void GLView::dispatchQueuedKeys(InputSink* sink, uint64_t frame)
{
    std::vector<std::pair<KeyCode, bool>> queued;
    // As with touches, keys queued by a callback are left for the next call. Without a sink the
    // queue is still emptied, and its keys are lost.
    queued.swap(keyQueue_);
    for (const auto& [code, pressed] : queued) {
        logDebug(kTag, "key %s %s frame %llu", keyName(code), pressed ? "down" : "up",
                 static_cast<unsigned long long>(frame));
        if (sink) sink->dispatchKeyEvent(code, pressed);
    }
}

// Ignores the text and returns false, so the caller can tell that nothing was stored.
bool GLView::setClipboardText(const std::string&)
{
    return false;
}

}  // namespace engine
