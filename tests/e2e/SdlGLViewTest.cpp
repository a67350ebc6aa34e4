// SDL input reaches the engine as touches in design points, each from one source only.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GlesFixture.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/EventKeyboard.h"
#include "engine/platform/Touch.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/scene/EventListener.h"

using namespace engine;

namespace {
// One touch callback as the listener heard it. The id and point are copied out at that moment, so
// a test can compare them after later events have moved or ended the same touch.
struct Seen {
    std::string phase;
    int id;
    Vec2 at;
};

// Queues a mouse button event in window pixels, with y counted from the top. Nothing reaches the
// view until the queue is polled, so a test can push a whole gesture and then run one frame.
// Passing SDL_TOUCH_MOUSEID as `which` marks the event as one SDL makes up from a finger.
void pushButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    event.button.which = which;
    SDL_PushEvent(&event);
}

void pushMotion(int x, int y, Uint32 which = 0)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.which = which;
    SDL_PushEvent(&event);
}

// Finger positions are fractions of the window from 0 to 1, y downwards, unlike the pixels of the
// mouse helpers.
void pushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
}

void pushKey(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

void pushPad(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.cbutton.button = button;
    event.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

// Addresses the event to the window whose GL context is current, so the fixture must have opened
// it first.
void pushWindow(SDL_WindowEventID what)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    SDL_PushEvent(&event);
}
}  // namespace

// Records every touch the engine dispatches during a test. Tests push SDL events, call frame() to
// have them polled and dispatched, then compare seen_ with what should have arrived, in order.
class SdlGLViewTest : public GlesFixture {
protected:
    void SetUp() override
    {
        // The base goes first: the listener below is registered with the Director's dispatcher,
        // which the fixture has to have ready.
        GlesFixture::SetUp();
        auto* listener = EventListenerTouchOneByOne::create();
        // The comma records the touch and then returns true, which claims it; an unclaimed touch
        // would bring no moved, ended or cancelled callbacks.
        listener->onTouchBegan = [this](Touch* t, Event*) { return record("began", t), true; };
        listener->onTouchMoved = [this](Touch* t, Event*) { record("moved", t); };
        listener->onTouchEnded = [this](Touch* t, Event*) { record("ended", t); };
        listener->onTouchCancelled = [this](Touch* t, Event*) { record("cancelled", t); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    }
    void record(const char* phase, Touch* touch) { seen_.push_back(Seen{phase, touch->getID(), touch->getLocation()}); }
    void frame() { Director::getInstance()->mainLoop(); }

    std::vector<Seen> seen_;
};

// The ASSERT guards the indexing below it: when too few events came, it returns from the test
// instead of reading past the end of seen_. It therefore works only in functions returning void.
// Pass the index unsigned, as in 0u, to match size().
#define EXPECT_SEEN(index, phase_, id_, x_, y_)                         \
    do {                                                                \
        ASSERT_LT(index, seen_.size());                                 \
        EXPECT_EQ(seen_[index].phase, phase_) << "event " << index;     \
        EXPECT_EQ(seen_[index].id, id_) << "event " << index;           \
        EXPECT_NEAR(seen_[index].at.x, x_, 0.01f) << "event " << index; \
        EXPECT_NEAR(seen_[index].at.y, y_, 0.01f) << "event " << index; \
    } while (0)

TEST_F(SdlGLViewTest, LeftButtonIsTouchZeroInDesignPoints)
{
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 32, 48);
    frame();
    ASSERT_EQ(seen_.size(), 1u) << "a press reaches the game in the next frame";
    pushMotion(40, 60);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 60);
    frame();
    ASSERT_EQ(seen_.size(), 3u);
    // Design points count y from the bottom of a 480 point high picture, so a press 48 pixels from
    // the top lands at 480 - 48 = 432.
    EXPECT_SEEN(0u, "began", 0, 32.0f, 432.0f);
    EXPECT_SEEN(1u, "moved", 0, 40.0f, 420.0f);
    EXPECT_SEEN(2u, "ended", 0, 40.0f, 420.0f);
}

TEST_F(SdlGLViewTest, OtherButtonsMouseFromTouchAndHoverAreIgnored)
{
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 10);
    // A finger already arrives as a finger event; taking its made-up mouse twin as well would give
    // the game two touches for one tap.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID);
    pushMotion(20, 20, SDL_TOUCH_MOUSEID);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 20, SDL_TOUCH_MOUSEID);
    // Motion with no button held is hover, and the release after it has no press to end.
    pushMotion(30, 30);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 30);
    frame();
    EXPECT_TRUE(seen_.empty());
}

TEST_F(SdlGLViewTest, FingersAreTouchesFromOneUpAndFreeIdsAreReused)
{
    // SDL's finger ids are arbitrary numbers, so the view hands out small ones, keeping 0 for the
    // mouse. Finger 77 gets 1 and finger 12 gets 2; lifting 77 frees 1, which finger 5 then takes
    // while 2 is still held.
    pushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
    pushFinger(SDL_FINGERDOWN, 12, 0.1f, 0.1f);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160, 240);
    pushFinger(SDL_FINGERMOTION, 12, 0.2f, 0.1f);
    pushFinger(SDL_FINGERUP, 77, 0.5f, 0.5f);
    pushFinger(SDL_FINGERDOWN, 5, 1.0f, 1.0f);
    frame();
    ASSERT_EQ(seen_.size(), 6u);
    // 0.5 of 320 is 160 across, and 0.25 down leaves 0.75 of 480, which is 360 up.
    EXPECT_SEEN(0u, "began", 1, 160.0f, 360.0f);
    EXPECT_SEEN(1u, "began", 2, 32.0f, 432.0f);
    EXPECT_SEEN(2u, "began", 0, 160.0f, 240.0f);
    EXPECT_SEEN(3u, "moved", 2, 64.0f, 432.0f);
    EXPECT_SEEN(4u, "ended", 1, 160.0f, 240.0f);
    EXPECT_SEEN(5u, "began", 1, 320.0f, 0.0f);
}

TEST_F(SdlGLViewTest, LosingFocusCancelsAHeldPressWhereItWas)
{
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 100);
    pushMotion(110, 120);
    frame();
    pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    frame();
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 200);
    frame();
    ASSERT_EQ(seen_.size(), 3u) << "the release after the cancel ends nothing";
    // Index 2 follows the press and the move. The cancel carries the last moved position, 480 -
    // 120 = 360 up, not the point of the press.
    EXPECT_SEEN(2u, "cancelled", 0, 110.0f, 360.0f);
}

TEST_F(SdlGLViewTest, ClicksMapThroughTheLetterboxOfAResizedWindow)
{
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 640, 480);
    frame();
    ASSERT_EQ(view()->getDrawableSize(), Size(640, 480)) << "the resize reached the view";
    EXPECT_EQ(view()->getFrameSize(), Size(kWidth, kHeight)) << "the design picture keeps its frame";
    // The 320 wide picture sits centred in 640 pixels, leaving a bar of (640 - 320) / 2 = 160 on
    // the left; the click is 32 points inside the picture.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160 + 32, 48);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 160 + 32, 48);
    frame();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_SEEN(0u, "began", 0, 32.0f, 432.0f);
}

TEST_F(SdlGLViewTest, BackgroundChangesAreReportedOnceEachInOrder)
{
    struct Case {
        const char* name;
        std::vector<SDL_WindowEventID> events;
        std::vector<bool> changes;  // true: to the background
    };
    // The cases share one view and must stay in this order, since each starts in the state the
    // last one left. The app counts as in front only when it is neither minimised nor without
    // focus. After the second case it is restored but still unfocused, so no return is reported;
    // the third brings focus but minimises it again, and only the fourth clears both.
    const Case cases[] = {
        {"minimise and restore in one poll", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}, {true, false}},
        {"focus lost, then minimised too",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
         {true}},
        {"focus back while minimised", {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}, {}},
        {"restored with focus", {SDL_WINDOWEVENT_RESTORED}, {false}},
    };
    for (const Case& c : cases) {
        for (SDL_WindowEventID event : c.events) pushWindow(event);
        view()->pollEvents();
        // Taking the changes also empties the list, otherwise the third case would still find the
        // second one's entry.
        EXPECT_EQ(view()->takeBackgroundChanges(), c.changes) << c.name;
    }
}

TEST_F(SdlGLViewTest, KeysAndPadButtonsBecomeGameKeysOncePerPress)
{
    using Key = EventKeyboard::KeyCode;
    std::vector<std::string> heard;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&](Key code, Event*) {
        heard.push_back("down " + std::to_string(static_cast<int>(code)));
    };
    listener->onKeyReleased = [&](Key code, Event*) {
        heard.push_back("up " + std::to_string(static_cast<int>(code)));
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    const auto down = [](Key code) { return "down " + std::to_string(static_cast<int>(code)); };
    const auto up = [](Key code) { return "up " + std::to_string(static_cast<int>(code)); };

    pushKey(SDL_KEYDOWN, SDLK_SPACE);
    pushKey(SDL_KEYDOWN, SDLK_SPACE, KMOD_NONE, 1);  // auto-repeat
    pushKey(SDL_KEYDOWN, SDLK_a);                    // no use to the game
    pushKey(SDL_KEYUP, SDLK_a);
    pushKey(SDL_KEYUP, SDLK_SPACE);
    pushKey(SDL_KEYDOWN, SDLK_UP);
    pushKey(SDL_KEYUP, SDLK_UP);
    pushKey(SDL_KEYDOWN, SDLK_KP_ENTER);
    pushKey(SDL_KEYUP, SDLK_KP_ENTER);
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    pushKey(SDL_KEYUP, SDLK_ESCAPE);
    pushPad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
    pushPad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A);
    // Button B has no use in the game, so it must leave no entry between the A and Start pairs.
    pushPad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B);
    pushPad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
    pushPad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START);
    frame();
    // Twelve entries from six useful presses: the repeat, the letter and button B add none, and
    // the keypad's Enter is heard as the ordinary Enter.
    EXPECT_EQ(heard, (std::vector<std::string>{down(Key::Space), up(Key::Space), down(Key::UpArrow), up(Key::UpArrow),
                                               down(Key::Enter), up(Key::Enter), down(Key::Escape), up(Key::Escape),
                                               down(Key::GamepadA), up(Key::GamepadA), down(Key::GamepadStart),
                                               up(Key::GamepadStart)}));
    EXPECT_TRUE(seen_.empty()) << "keys alone are no touches here (the game makes them one)";
}

TEST_F(SdlGLViewTest, WithoutXdgOpenALinkIsReportedUnopened)
{
    // SDL would hand the link to a program that is not there and call that a success.
    const std::string path = SDL_getenv("PATH") ? SDL_getenv("PATH") : "";
    // PATH belongs to the whole process, so it is put back straight after the call, before the
    // result is checked.
    setenv("PATH", "/nonexistent", 1);
    const bool opened = view()->openURL("https://rolvena.example/apps");
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(opened);
}

// The game is laid out for portrait phones from 3:4 to 21:9; any other window shows one of those
// shapes whole inside it.
TEST(SdlGLViewFrameTest, AWindowOfAnyShapeGivesTheGameAPortraitFrame)
{
    struct Case {
        const char* name;
        Size drawable;
        Size frame;
    };
    // Heights from 4/3 to 21/9 of the width pass unchanged; 320 * 21 / 9 is 746.67, so 747 still
    // counts as 21:9. Windows at least as wide as high get 2:3 instead of 3:4. Their widths come
    // out even: 640 * 2 / 3 = 426.67 gives 426, and 533.33 gives 534, which leaves equal bars of
    // whole pixels, 267 and 133 on each side.
    const Case cases[] = {
        {"2:3 as it is", {640, 960}, {640, 960}},
        {"3:4 as it is", {768, 1024}, {768, 1024}},
        {"21:9 to the pixel as it is", {320, 747}, {320, 747}},
        {"landscape: 2:3 of its height", {960, 640}, {426, 640}},
        {"square: landscape", {800, 800}, {534, 800}},
        {"wider than 3:4: 3:4 of its height", {900, 1000}, {750, 1000}},
        {"taller than 21:9: 21:9 of its width", {300, 1000}, {300, 700}},
    };
    for (const Case& c : cases) {
        const Size frame = SdlGLView::gameFrameFor(c.drawable);
        EXPECT_EQ(frame.width, c.frame.width) << c.name;
        EXPECT_EQ(frame.height, c.frame.height) << c.name;
    }
}
