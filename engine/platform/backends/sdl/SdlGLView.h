#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/GLView.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

/// A window with an OpenGL ES 2.0 context. Mouse (left button, touch 0) and fingers (touches 1 and
/// up) are queued as touches in design points, keys and gamepad buttons as key events; window
/// events become flags that the platform loop reads between frames, so nothing reacts to them in
/// the middle of a frame. The game always gets a portrait frame: a window of another shape shows
/// it whole and centred, and a resize only moves the letterbox. F11 and Alt+Enter toggle full screen.
class SdlGLView : public GLView {
public:
    /// Frame size in pixels; zero picks a 2:3 portrait frame that fits the display.
    /// nullptr, with one log line, when SDL video, the window or the context fails.
    static SdlGLView* create(const std::string& name, const Size& frameSize, bool resizable = true);
    ~SdlGLView() override;

    bool isOpenGLReady() const override { return context_ != nullptr; }
    /// Reads every pending SDL event. Safe to call several times a frame.
    void pollEvents() override;
    void swapBuffers() override;
    bool windowShouldClose() const override { return shouldClose_; }
    void end() override { shouldClose_ = true; }
    bool setClipboardText(const std::string& text) override;
    bool openURL(const std::string& url) override;

    /// Runs `callback` once, after the next frame is drawn and before it is shown (screenshots).
    void runBeforeNextSwap(std::function<void()> callback) { beforeSwap_ = std::move(callback); }
    /// Minimised or without keyboard focus.
    bool isInBackground() const { return minimized_ || !focused_; }
    /// The changes between foreground (false) and background (true) since the last call, in order,
    /// so that a quick minimise and restore within one poll is still seen.
    std::vector<bool> takeBackgroundChanges() { return std::exchange(backgroundChanges_, {}); }
    /// Handles one event as pollEvents would (tests feed events through it).
    void handleEvent(const SDL_Event& event);
    /// The 2:3 portrait frame, in pixels, about 85 % of a display of this size.
    static Size defaultFrameSize(int displayWidth, int displayHeight);
    /// `frame` scaled down, keeping its shape, until it fits the display's usable area; as it is
    /// when it fits already.
    static Size fitToDisplay(const Size& frame, int usableWidth, int usableHeight);
    /// The game's frame inside a drawable of this size: the drawable itself when it is a portrait
    /// between 3:4 and 9:21; a 2:3 portrait of its height when it is as wide as it is tall or wider;
    /// else the nearest of those two limits.
    static Size gameFrameFor(const Size& drawable);
    bool isFullscreen() const;
    void toggleFullscreen();

private:
    SdlGLView() = default;
    friend struct AutoreleasedAccess;
    bool init(const std::string& name, const Size& frameSize, bool resizable);
    void handleWindowEvent(const SDL_Event& event);
    void handleMouse(const SDL_Event& event);
    void handleFinger(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleControllerButton(const SDL_Event& event);
    void openController(int deviceIndex);
    void cancelActiveTouches();
    int touchIdForFinger(int64_t fingerId, bool create);
    void updateDrawableSize();
    // Window coordinates to drawable pixels (they differ on high-density displays).
    float toPixelsX(float windowX) const;
    float toPixelsY(float windowY) const;

    std::function<void()> beforeSwap_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    uint32_t windowId_ = 0;
    bool ownsVideo_ = false;
    bool ownsControllers_ = false;
    std::vector<void*> controllers_;  // SDL_GameController*, opened as they are plugged in
    bool shouldClose_ = false;
    bool minimized_ = false;
    bool focused_ = true;
    bool reportedBackground_ = false;
    std::vector<bool> backgroundChanges_;
    bool mouseDown_ = false;
    Vec2 lastMousePixel_;
    struct FingerSlot {
        bool used = false;
        int64_t finger = 0;  // SDL_FingerID
        Vec2 lastPixel;      // where a cancelled touch ends
    };
    std::vector<FingerSlot> fingers_;  // slot i is touch id 1 + i
};

}  // namespace engine
