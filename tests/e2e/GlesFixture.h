// A real GL ES 2 context on SDL's offscreen driver behind the Director, for pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OffscreenWindow.h"
#include "engine/base/MathTypes.h"

namespace engine {
class Scene;
class Texture2D;
}  // namespace engine

/// Frame 320 x 480 pixels, design 320 x 480 points, content scale 1: a point is a pixel, and
/// pixel (x, y) counts from the bottom-left like the design points.
class GlesFixture : public ::testing::Test {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 480;

protected:
    void SetUp() override;
    void TearDown() override;

    /// One Director frame; the drawable is read back after drawing, before the swap.
    void drawFrame();
    /// The last frame's pixel, bottom-left origin; black outside the drawable.
    engine::Color4B pixel(int x, int y) const;
    /// Pixels that differ from `color` by more than `tolerance` in a channel, inside `rect` shrunk by
    /// one pixel at each side (edges are blended by linear filtering).
    int countOff(const engine::Rect& rect, const engine::Color4B& color, int tolerance = 2) const;
    /// Pixels that are not black in the 2-pixel wide ring around `rect`, starting 1 pixel out.
    int countLitAround(const engine::Rect& rect) const;

    engine::Scene* scene() const { return scene_; }
    engine::SdlGLView* view() const { return window_.view(); }
    engine::Gles2RenderBackend& backend() const { return window_.backend(); }
    /// Restarts the backend on the same context (textures must upload again).
    void replaceBackend(const std::optional<engine::Gles2DriverProfile>& profile = std::nullopt)
    {
        window_.replaceBackend(profile);
    }
    /// Directory for files a test writes, ending with '/'.
    const std::string& scratchDir() const { return window_.scratchDir(); }

    /// RGBA pixels of one colour, rows of `width`.
    static std::vector<uint8_t> solidPixels(int width, int height, const engine::Color4B& color);
    /// A texture of one colour (straight alpha, premultiplied on creation).
    static engine::Texture2D* solidTexture(int width, int height, const engine::Color4B& color);
    /// Reads the current framebuffer: `width` x `height` from (x, y), rows bottom-up.
    static std::vector<uint8_t> readPixels(int x, int y, int width, int height);

private:
    OffscreenWindow window_;
    engine::Scene* scene_ = nullptr;  // the running scene
    std::vector<uint8_t> pixels_;
    int readWidth_ = 0;
    int readHeight_ = 0;
};

/// Two colours per channel within `tolerance`.
bool near(const engine::Color4B& a, const engine::Color4B& b, int tolerance = 2);
