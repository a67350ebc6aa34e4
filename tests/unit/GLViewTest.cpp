/*
 * Checks how a headless view fits its design area into a window, and how input queued on a view
 * reaches listeners. The geometry tests make bare views and compare sizes, scales and mapped
 * points. The input tests run on the engine fixture: touches and keys are queued first, nothing is
 * heard until step() runs a frame, and then the recorded events are compared in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Touch.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/scene/EventListener.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Allowed error for mapped points, which go through float arithmetic; the sizes are compared
// exactly.
constexpr float kTolerance = 1e-3f;

// No frame runs here to drain what was autoreleased: the test does it, so the views are freed.
class GLViewTest : public ::testing::Test {
protected:
    void TearDown() override { AutoreleasePool::getInstance()->drain(); }
};

TEST_F(GLViewTest, FixedWidthKeepsTheWidthAndRoundsTheHeightUp)
{
    struct Case {
        Size frame;
        Size design;
        Size expected;
        float scale;
    };
    // The scale is frame width over design width, and the height is frame height over scale,
    // rounded up. 1080 / 320 = 3.375 and 2340 / 3.375 = 693.3, which gives 694; rounding to the
    // nearest would give 693, so this case tells the two apart.
    const Case cases[] = {
        {{640, 960}, {320, 480}, {320, 480}, 2.0f},     {{720, 1280}, {320, 480}, {320, 569}, 2.25f},
        {{768, 1024}, {320, 480}, {320, 427}, 2.4f},    {{1280, 720}, {480, 320}, {480, 270}, 1280.0f / 480.0f},
        {{1080, 2340}, {320, 480}, {320, 694}, 3.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height);
        RefPtr<HeadlessGLView> view = HeadlessGLView::create("test", c.frame);
        view->setDesignResolutionSize(c.design.width, c.design.height, ResolutionPolicy::FIXED_WIDTH);
        EXPECT_EQ(view->getDesignResolutionSize(), c.expected);
        EXPECT_EQ(view->getVisibleSize(), c.expected);
        // The height adapts to the frame, so nothing is cropped and the visible area starts at the
        // corner.
        EXPECT_EQ(view->getVisibleOrigin(), Vec2::ZERO);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.scale);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.scale);
    }
}

TEST_F(GLViewTest, WindowPointsMapThroughTheLetterboxIntoDesignPoints)
{
    RefPtr<HeadlessGLView> view = HeadlessGLView::create("test", Size(640, 960));
    view->setDesignResolutionSize(320, 480, ResolutionPolicy::FIXED_WIDTH);
    // The picture stays 640 pixels wide in a 1280 pixel window. The other 640 are split evenly, so
    // the viewport starts at x = 320.
    view->setDrawableSize(1280, 960);  // twice as wide: bars left and right
    const Rect viewport = view->getViewportRect();
    EXPECT_EQ(viewport, Rect(320, 0, 640, 960));

    struct Case {
        Vec2 window;  // pixels, origin top-left
        Vec2 design;  // points, origin bottom-left
    };
    // At scale 2 the design point is ((x - 320) / 2, (960 - y) / 2). Window (640, 480) gives (160,
    // 240), and (0, 960) gives (-160, 0): a point in a bar is mapped on and not clamped to the
    // edge.
    const Case cases[] = {
        {{320, 960}, {0, 0}},
        {{960, 0}, {320, 480}},
        {{640, 480}, {160, 240}},
        {{0, 960}, {-160, 0}},  // in the bar: outside the design area
    };
    for (const Case& c : cases) {
        const Vec2 p = view->windowToDesign(c.window.x, c.window.y);
        EXPECT_NEAR(p.x, c.design.x, kTolerance) << "window " << c.window.x << "," << c.window.y;
        EXPECT_NEAR(p.y, c.design.y, kTolerance) << "window " << c.window.x << "," << c.window.y;
    }
}

class GLViewTouchTest : public EngineFixture {};

TEST_F(GLViewTouchTest, QueuedTouchesArriveNextFrameWithOneTouchPerFinger)
{
    std::vector<Touch*> began;
    // Moves add their previous location and the end adds its start location, so one list shows
    // both what a touch remembers and the order of the calls.
    std::vector<Vec2> previous;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* touch, Event*) {
        began.push_back(touch);
        return true;
    };
    listener->onTouchMoved = [&](Touch* touch, Event*) { previous.push_back(touch->getPreviousLocation()); };
    listener->onTouchEnded = [&](Touch* touch, Event*) { previous.push_back(touch->getStartLocation()); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    GLView* view = Director::getInstance()->getOpenGLView();

    view->queueTouchInWindow(GLView::TouchPhase::Moved, 3, 0, 0);  // never began: dropped
    // Window pixels counted from the top left: 100 / 2 = 50 across, and 860 is 100 pixels above
    // the bottom of a 960 pixel window, so 50 points up.
    view->queueTouchInWindow(GLView::TouchPhase::Began, 0, 100, 860);
    EXPECT_TRUE(began.empty());
    step();
    ASSERT_EQ(began.size(), 1u);
    EXPECT_TRUE(view->hasActiveTouches());
    EXPECT_NEAR(began[0]->getLocation().x, 50.0f, kTolerance);
    EXPECT_NEAR(began[0]->getLocation().y, 50.0f, kTolerance);

    // These positions are design points, unlike the window pixels above.
    touchMove(0, Vec2(60, 70));
    touchMove(0, Vec2(80, 90));
    touchUp(0, Vec2(80, 90));
    step();
    // Both moves arrive although they fell into one frame. The second has the first's position as
    // its previous one, and the end still knows where the touch began.
    EXPECT_EQ(previous, (std::vector<Vec2>{Vec2(50, 50), Vec2(60, 70), Vec2(50, 50)}));
    EXPECT_FALSE(view->hasActiveTouches());
}

TEST_F(GLViewTouchTest, KeysArriveNextFrameOncePerPressAndTouchesBesideThePictureAreDropped)
{
    using Key = EventKeyboard::KeyCode;
    // Presses and releases share one list, so their order relative to each other is checked as
    // well.
    std::vector<std::string> heard;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [&](Key code, Event*) { heard.push_back("down" + std::to_string(static_cast<int>(code))); };
    keys->onKeyReleased = [&](Key code, Event*) { heard.push_back("up" + std::to_string(static_cast<int>(code))); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
    GLView* view = Director::getInstance()->getOpenGLView();
    const std::string space = std::to_string(static_cast<int>(Key::Space));
    const std::string up = std::to_string(static_cast<int>(Key::UpArrow));

    view->queueKey(Key::Space, true);
    view->queueKey(Key::Space, true);     // auto-repeat, or the same key from a second device
    view->queueKey(Key::UpArrow, false);  // never pressed
    view->queueKey(Key::UpArrow, true);
    EXPECT_TRUE(heard.empty());
    step();
    // Four queued key events leave two: the repeated Space and the release of a key that was not
    // down are dropped.
    EXPECT_EQ(heard, (std::vector<std::string>{"down" + space, "down" + up}));
    EXPECT_TRUE(view->isKeyHeld(Key::Space));
    // Both keys are still down here, so each gets one release. Without this they would count as
    // held after the window stopped hearing them.
    view->releaseHeldKeys();  // the window lost the keyboard
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"down" + space, "down" + up, "up" + space, "up" + up}));
    EXPECT_FALSE(view->isKeyHeld(Key::Space));

    std::vector<std::string> touches;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* touch, Event*) {
        touches.push_back("began" + std::to_string(touch->getID()));
        return true;
    };
    listener->onTouchEnded = [&](Touch* touch, Event*) { touches.push_back("ended" + std::to_string(touch->getID())); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    // The picture now covers x from 320 to 960, which decides which of the touches below count.
    view->setDrawableSize(1280, 960);                                  // bars of 320 pixels left and right
    view->queueTouchInWindow(GLView::TouchPhase::Began, 1, 100, 480);  // in the left bar
    // Its beginning was dropped, so there is no touch for this to end and the listener hears
    // nothing.
    view->queueTouchInWindow(GLView::TouchPhase::Ended, 1, 100, 480);
    view->queueTouchInWindow(GLView::TouchPhase::Began, 2, 640, 480);   // in the picture...
    // x = 1200 is past the picture's edge at 960, but the touch began inside. It has to end all
    // the same, or the finger would stay down for the listener.
    view->queueTouchInWindow(GLView::TouchPhase::Ended, 2, 1200, 480);  // ...and let go beside it
    step();
    EXPECT_EQ(touches, (std::vector<std::string>{"began2", "ended2"}));
}

}  // namespace
