/*
 * Opens an SDL window with an OpenGL ES 2.0 context and turns SDL events into the touches and keys
 * that the base view queues. init sets up video, window, context and gamepads in that order and
 * records what it got, so the destructor can undo a partial start. pollEvents drains SDL's queue
 * through handleEvent, which sorts events to the mouse, finger, key, gamepad and window handlers.
 * Positions become drawable pixels before they are queued. The mouse and each finger slot remember
 * their last position, so presses can be cancelled when the window is hidden or loses focus.
 */
#include "engine/platform/backends/sdl/SdlGLView.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/base/Log.h"
#include "engine/core/Director.h"

namespace engine {

namespace {
constexpr const char* kTag = "SdlGLView";
constexpr float kDisplayShare = 0.85f;          // of the display's height (or width, if narrower)
constexpr float kPortraitAspect = 2.0f / 3.0f;  // width over height
constexpr int kMouseTouchId = 0;
// Fingers count from 1 because the mouse has 0; the two can be down together without sharing a
// touch.
constexpr int kFirstFingerTouchId = 1;
constexpr int kColorBits = 8;
// The shapes of phone the game is laid out for, width over height.
constexpr float kWidestPortrait = 3.0f / 4.0f;
constexpr float kNarrowestPortrait = 9.0f / 21.0f;
constexpr float kShapeSlackPixels = 2.0f;

// Rounds to the nearest even number, at least 2: 613.3 is halved to 306.7, rounds to 307 and gives
// 614.
int evenPixels(float value)
{
    return std::max(2, static_cast<int>(std::lround(value / 2.0f)) * 2);
}
}  // namespace

SdlGLView* SdlGLView::create(const std::string& name, const Size& frameSize, bool resizable)
{
    return createAutoreleased<SdlGLView>(name, frameSize, resizable);
}

// Sizes by height first, and by width only if that comes out too wide. A 1920 x 1080 display gives
// 612 x 918. On 1200 x 1920 the height 1632 would need a width of 1088, over the limit of 1020, so
// the frame becomes 1020 x 1530.
Size SdlGLView::defaultFrameSize(int displayWidth, int displayHeight)
{
    float height = static_cast<float>(displayHeight) * kDisplayShare;
    float width = height * kPortraitAspect;
    const float maxWidth = static_cast<float>(displayWidth) * kDisplayShare;
    if (width > maxWidth) {
        width = maxWidth;
        height = width / kPortraitAspect;
    }
    return Size(static_cast<float>(evenPixels(width)), static_cast<float>(evenPixels(height)));
}

// Never enlarges: a frame that fits comes back unchanged. Otherwise the tighter of the two ratios
// scales both sides, and rounding down keeps them within the display: 960 x 1440 on 1280 x 720 has
// ratios 1.33 and 0.5 and becomes 480 x 720.
Size SdlGLView::fitToDisplay(const Size& frame, int usableWidth, int usableHeight)
{
    const auto width = static_cast<float>(usableWidth);
    const auto height = static_cast<float>(usableHeight);
    if (frame.width <= width && frame.height <= height) return frame;
    const float scale = std::min(width / frame.width, height / frame.height);
    return Size(std::max(1.0f, std::floor(frame.width * scale)), std::max(1.0f, std::floor(frame.height * scale)));
}

// Chooses the game's shape for a drawable. Square and landscape ones get a 2:3 portrait of full
// height, so 1280 x 720 gives 480 x 720. A portrait outside the two limits is cut back to the
// nearer one: 320 x 800 is taller than 746.7 and gives 320 x 746. Anything between is used whole.
Size SdlGLView::gameFrameFor(const Size& drawable)
{
    // A zero side counts as one pixel, so the result is never empty.
    const float width = std::max(drawable.width, 1.0f);
    const float height = std::max(drawable.height, 1.0f);
    if (width >= height) return Size(static_cast<float>(evenPixels(height * kPortraitAspect)), height);
    // A pixel or two past a limit is that shape still (320 x 747 is 21:9 to the point).
    const float tallest = width / kNarrowestPortrait;
    if (height > tallest + kShapeSlackPixels) return Size(width, static_cast<float>(evenPixels(tallest)));
    const float widest = height * kWidestPortrait;
    if (width > widest + kShapeSlackPixels) return Size(static_cast<float>(evenPixels(widest)), height);
    return Size(width, height);
}

bool SdlGLView::init(const std::string& name, const Size& frameSize, bool resizable)
{
    name_ = name;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log(LogPriority::Error, kTag, "SDL video: %s", SDL_GetError());
        return false;
    }
    // Set only after success: SDL counts the starts of a subsystem, and each one needs exactly one
    // matching quit.
    ownsVideo_ = true;
    // With no display SDL falls back to a driver that shows nothing: a game nobody can see would
    // run until killed. Only when asked for by name (tests, benchmarks) is such a driver taken.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // The variable must hold exactly the name of the driver SDL ended up with; a different value
    // is refused just like an unset one.
    if ((driver == "offscreen" || driver == "dummy") && (!asked || driver != asked)) {
        log(LogPriority::Error, kTag, "no display to open a window on (set DISPLAY, or run with --headless)");
        return false;
    }
    Size frame = frameSize;
    // A width or height of zero or less asks for the default size, worked out from the first
    // display's desktop mode.
    if (frame.width <= 0.0f || frame.height <= 0.0f) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            log(LogPriority::Error, kTag, "no display mode: %s", SDL_GetError());
            return false;
        }
        frame = defaultFrameSize(mode.w, mode.h);
    }
    // These attributes have to be set before the window is created, because SDL chooses the
    // window's pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, kColorBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, kColorBits);
    // Painter's order needs neither (SDL asks for a 16-bit depth buffer unless told): no memory
    // for them, and Mesa's software rasteriser takes its fast paths only without one.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // High density: the drawable gets every device pixel (the browser's device pixel ratio).
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(frame.width), static_cast<int>(frame.height), flags);
    if (!window_) {
        log(LogPriority::Error, kTag, "cannot open a window: %s", SDL_GetError());
        return false;
    }
    // Lets handleEvent ignore window events that belong to another window.
    windowId_ = SDL_GetWindowID(window_);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
        log(LogPriority::Error, kTag, "no OpenGL ES 2.0 context: %s", SDL_GetError());
        return false;
    }
    // Vsync where the driver offers it; the frame loop keeps its own 60 Hz clock either way.
    SDL_GL_SetSwapInterval(1);
    int pixelsW = 0;
    int pixelsH = 0;
    // On a high-density display the drawable has more pixels than the window size requested, so
    // the sizes below come from here and not from frame.
    SDL_GL_GetDrawableSize(window_, &pixelsW, &pixelsH);
    const Size drawable(static_cast<float>(pixelsW), static_cast<float>(pixelsH));
    const Size game = gameFrameFor(drawable);
    // The game's frame is settled once, from the first drawable. Later resizes go through
    // updateDrawableSize, which leaves it alone: the picture is rescaled and the layout stays.
    setFrameSize(game.width, game.height);
    setDrawableSize(drawable.width, drawable.height);
    // Gamepads are a bonus: without the subsystem the keyboard and mouse still play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        ownsControllers_ = true;
    } else {
        log(LogPriority::Info, kTag, "no gamepads: %s", SDL_GetError());
    }
    log(LogPriority::Info, kTag, "window %dx%d pixels, video driver %s", pixelsW, pixelsH, SDL_GetCurrentVideoDriver());
    return true;
}

// Undoes init in reverse: gamepads close before their subsystem, the context goes before its
// window, and video goes last. The checks are needed because init may have stopped halfway.
SdlGLView::~SdlGLView()
{
    for (void* controller : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    if (ownsControllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlGLView::pollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
}

void SdlGLView::swapBuffers()
{
    // Runs once, while the finished frame is still in the back buffer. The exchange empties the
    // member before the call, so a hook that installs another one keeps it for the next swap.
    if (beforeSwap_) std::exchange(beforeSwap_, nullptr)();
    if (window_) SDL_GL_SwapWindow(window_);
    // The window tests wait on these lines, not on the clock: a frame is on screen once logged.
    logDebug(kTag, "frame %llu shown", static_cast<unsigned long long>(Director::getInstance()->getTotalFrames()));
}

bool SdlGLView::setClipboardText(const std::string& text)
{
    return SDL_SetClipboardText(text.c_str()) == 0;
}

namespace {
/// SDL hands links to xdg-open here and reports success even when there is no such program.
bool canOpenLinks()
{
#if defined(__linux__) && !defined(__ANDROID__)
    const char* path = SDL_getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        // On the last entry find returns npos, which min turns into the length, so that directory
        // is checked too and start then passes the end. For "/bin:/usr/bin" the ends are 4 and 13.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        // An empty entry would turn into /xdg-open at the root, so it is skipped.
        if (!dir.empty() && access((dir + "/xdg-open").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
#else
    return true;
#endif
}
}  // namespace

bool SdlGLView::openURL(const std::string& url)
{
    if (!canOpenLinks()) {
        log(LogPriority::Info, kTag, "cannot open %s: no xdg-open", url.c_str());
        return false;
    }
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    log(LogPriority::Info, kTag, "cannot open %s: %s", url.c_str(), SDL_GetError());
    return false;
}

void SdlGLView::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: shouldClose_ = true; break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == windowId_) handleWindowEvent(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: handleMouse(event); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: handleFinger(event); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handleKey(event); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: handleControllerButton(event); break;
    // SDL also sends this for pads already connected when the subsystem starts, so init needs no
    // scan of its own. Here the field is a device index, not the instance id that button events
    // carry.
    case SDL_CONTROLLERDEVICEADDED: openController(event.cdevice.which); break;
    default: break;
    }
}

void SdlGLView::handleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE: shouldClose_ = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: updateDrawableSize(); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        minimized_ = true;
        cancelActiveTouches();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: minimized_ = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        // The button or key may come up in another window: the press would never end.
        cancelActiveTouches();
        releaseHeldKeys();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
    default: break;
    }
    // Compared with the last reported state, so events that change nothing add nothing. Changes
    // are kept as a list because two of them within one poll must both reach the application, in
    // order.
    if (isInBackground() != reportedBackground_) {
        reportedBackground_ = isInBackground();
        backgroundChanges_.push_back(reportedBackground_);
    }
}

// Makes the left button touch 0. Motion counts only while the button is held, so hovering produces
// no touches.
void SdlGLView::handleMouse(const SDL_Event& event)
{
    // Touch screens also send mouse events made from the fingers; those arrive as fingers already.
    if (event.type == SDL_MOUSEMOTION) {
        if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
        lastMousePixel_ =
            Vec2(toPixelsX(static_cast<float>(event.motion.x)), toPixelsY(static_cast<float>(event.motion.y)));
        queueTouchInWindow(TouchPhase::Moved, kMouseTouchId, lastMousePixel_.x, lastMousePixel_.y);
        return;
    }
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return;
    const float x = toPixelsX(static_cast<float>(event.button.x));
    const float y = toPixelsY(static_cast<float>(event.button.y));
    lastMousePixel_ = Vec2(x, y);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        mouseDown_ = true;
        queueTouchInWindow(TouchPhase::Began, kMouseTouchId, x, y);
    } else if (mouseDown_) {
        // Reached only if the press is still open: after cancelActiveTouches has cleared
        // mouseDown_, a late button-up queues no second ending.
        mouseDown_ = false;
        queueTouchInWindow(TouchPhase::Ended, kMouseTouchId, x, y);
    }
}

void SdlGLView::handleKey(const SDL_Event& event)
{
    const bool down = event.type == SDL_KEYDOWN;
    // Auto-repeat is not a new press.
    if (event.key.repeat) return;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    // Tested before the game's own keys and then returns, so the press of Alt+Enter is not queued
    // as Enter.
    if (down && (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)))) {
        toggleFullscreen();
        return;
    }
    switch (key) {
    case SDLK_SPACE: queueKey(KeyCode::Space, down); break;
    case SDLK_UP: queueKey(KeyCode::UpArrow, down); break;
    case SDLK_ESCAPE: queueKey(KeyCode::Escape, down); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // The release of an Alt+Enter is no Enter either: queueKey drops a release that had no press.
        queueKey(KeyCode::Enter, down);
        break;
    default: break;
    }
}

// Pad buttons share queueKey with the keyboard but have their own codes, so Space and A held
// together are two separate held keys.
void SdlGLView::handleControllerButton(const SDL_Event& event)
{
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    switch (event.cbutton.button) {
    case SDL_CONTROLLER_BUTTON_A: queueKey(KeyCode::GamepadA, down); break;
    case SDL_CONTROLLER_BUTTON_START: queueKey(KeyCode::GamepadStart, down); break;
    default: break;
    }
}

// Devices that SDL has no gamepad mapping for are skipped. Each entry in controllers_ stands for
// one successful open and is closed once, in the destructor.
void SdlGLView::openController(int deviceIndex)
{
    if (!ownsControllers_ || !SDL_IsGameController(deviceIndex)) return;
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) {
        controllers_.push_back(controller);
        log(LogPriority::Info, kTag, "gamepad %s", SDL_GameControllerName(controller));
    }
}

bool SdlGLView::isFullscreen() const
{
    // The mask includes the bit of SDL_WINDOW_FULLSCREEN, so either kind of full screen counts.
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlGLView::toggleFullscreen()
{
    if (!window_) return;
    const bool full = !isFullscreen();
    // Desktop full screen covers the display without changing its video mode; 0 goes back to a
    // window.
    if (SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log(LogPriority::Info, kTag, "full screen: %s", SDL_GetError());
        return;
    }
    // The size-changed event follows; the letterbox must be right in the next frame already.
    updateDrawableSize();
    logDebug(kTag, "full screen %s", full ? "on" : "off");
}

void SdlGLView::handleFinger(const SDL_Event& event)
{
    const bool down = event.type == SDL_FINGERDOWN;
    const int id = touchIdForFinger(event.tfinger.fingerId, down);
    // A motion or release without a slot is dropped. This happens when cancelActiveTouches has
    // freed the slot while the finger stayed on the screen.
    if (id < 0) return;
    const Size drawable = getDrawableSize();
    // Finger positions are fractions of the window.
    const float x = event.tfinger.x * drawable.width;
    const float y = event.tfinger.y * drawable.height;
    // The id is the slot's index plus one, so id 3 is slot 2.
    fingers_[static_cast<std::size_t>(id - kFirstFingerTouchId)].lastPixel = Vec2(x, y);
    if (down) {
        queueTouchInWindow(TouchPhase::Began, id, x, y);
    } else if (event.type == SDL_FINGERMOTION) {
        queueTouchInWindow(TouchPhase::Moved, id, x, y);
    } else {
        queueTouchInWindow(TouchPhase::Ended, id, x, y);
        // The next finger may now take this slot and its id. Its Began is queued after this Ended,
        // and the view delivers in order, so the two touches do not mix.
        fingers_[static_cast<std::size_t>(id - kFirstFingerTouchId)].used = false;
    }
}

// Maps SDL's 64-bit finger id to a small number that stays the same while the finger is down. A
// finger that already has a slot keeps it; a new one takes the lowest free slot. With fingers on
// ids 1 and 2, lifting the first gives id 1 to the next finger. Without create, an unknown finger
// yields -1.
int SdlGLView::touchIdForFinger(int64_t fingerId, bool create)
{
    for (std::size_t slot = 0; slot < fingers_.size(); ++slot) {
        if (fingers_[slot].used && fingers_[slot].finger == fingerId)
            return kFirstFingerTouchId + static_cast<int>(slot);
    }
    if (!create) return -1;
    auto free = std::find_if(fingers_.begin(), fingers_.end(), [](const FingerSlot& s) { return !s.used; });
    // Uses the iterator that insert returns, since growing the container can invalidate the old
    // one. Slots are marked unused rather than erased, which keeps the ids of the other fingers
    // from shifting.
    if (free == fingers_.end()) free = fingers_.insert(fingers_.end(), FingerSlot{});
    free->used = true;
    free->finger = fingerId;
    return kFirstFingerTouchId + static_cast<int>(free - fingers_.begin());
}

// Queues one Cancelled for each open press, at its last known position because no event supplies
// one here. Clearing the flags makes a second call harmless, which matters when minimising also
// brings a loss of focus.
void SdlGLView::cancelActiveTouches()
{
    if (mouseDown_) {
        mouseDown_ = false;
        queueTouchInWindow(TouchPhase::Cancelled, kMouseTouchId, lastMousePixel_.x, lastMousePixel_.y);
    }
    for (std::size_t slot = 0; slot < fingers_.size(); ++slot) {
        FingerSlot& finger = fingers_[slot];
        if (!finger.used) continue;
        finger.used = false;
        queueTouchInWindow(TouchPhase::Cancelled, kFirstFingerTouchId + static_cast<int>(slot), finger.lastPixel.x,
                           finger.lastPixel.y);
    }
}

// Asks SDL for the pixels instead of using the size in the event, which is in window units and can
// be smaller on a high-density display.
void SdlGLView::updateDrawableSize()
{
    int pixelsW = 0;
    int pixelsH = 0;
    SDL_GL_GetDrawableSize(window_, &pixelsW, &pixelsH);
    setDrawableSize(static_cast<float>(pixelsW), static_cast<float>(pixelsH));
    // Window tests wait for this line before they look.
    logDebug(kTag, "drawable %dx%d", pixelsW, pixelsH);
}

// Scales window units to drawable pixels: with a window 400 wide and a drawable of 800, 100
// becomes 200. A reported width of 0 returns the input unchanged and avoids a division by zero.
float SdlGLView::toPixelsX(float windowX) const
{
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    return windowW > 0 ? windowX * getDrawableSize().width / static_cast<float>(windowW) : windowX;
}

// Uses the height's own ratio. The result still counts down from the top; the view turns it round
// to the bottom-left origin.
float SdlGLView::toPixelsY(float windowY) const
{
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    return windowH > 0 ? windowY * getDrawableSize().height / static_cast<float>(windowH) : windowY;
}

}  // namespace engine
