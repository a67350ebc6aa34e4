// A GL ES 2 window on SDL's offscreen driver with its GLES2 backend behind the Director, and a
// scratch folder of the running test's own as the writable path: what the pixel tests draw in.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/MathTypes.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"

class GameApp;

class OffscreenWindow {
public:
    OffscreenWindow() = default;
    ~OffscreenWindow() { close(); }
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    /// Opens a window of `size` pixels behind a reset Director, with the backend of this driver's
    /// profile (or of `profile`); false, and a test failure, when SDL gives no window.
    bool open(const engine::Size& size, const std::optional<engine::Gles2DriverProfile>& profile = std::nullopt);
    /// Launches the game in the window as its main does, with the Resources and new stores.
    bool launch(GameApp& app);
    /// The backend and the window out of the Director again; nothing when none is open.
    void close();
    /// A new backend on the same context (textures must upload again), of the same profile or of
    /// `profile`.
    void replaceBackend(const std::optional<engine::Gles2DriverProfile>& profile = std::nullopt);

    engine::SdlGLView* view() const { return view_; }
    engine::Gles2RenderBackend& backend() const { return *backend_; }
    /// Ends with '/'.
    const std::string& scratchDir() const { return scratchDir_; }

private:
    engine::SdlGLView* view_ = nullptr;  // retained
    std::unique_ptr<engine::Gles2RenderBackend> backend_;
    std::string scratchDir_;
};
