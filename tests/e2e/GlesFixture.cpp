/*
 * Runs a scene in an offscreen window and turns the drawn frame into numbers a test can compare.
 * SetUp opens the window and starts the scene; drawFrame copies the framebuffer into pixels_, and
 * the pixel checks read that copy alone, so a change to the scene shows in them after the next
 * drawFrame.
 */
#include "GlesFixture.h"

#include <GLES2/gl2.h>

#include <cstdlib>

#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"

using namespace engine;

bool near(const Color4B& a, const Color4B& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

void GlesFixture::SetUp()
{
    ASSERT_TRUE(window_.open(Size(kWidth, kHeight)));
    Director* director = Director::getInstance();
    director->setContentScaleFactor(1.0f);
    view()->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::FIXED_WIDTH);
    scene_ = Scene::create();
    director->runWithScene(scene_);
}

void GlesFixture::TearDown()
{
    // Closed here, not left to the window's destructor, which would run after a derived test's
    // members are gone.
    window_.close();
}

void GlesFixture::drawFrame()
{
    view()->runBeforeNextSwap([this] {
        const Size drawable = view()->getDrawableSize();
        readWidth_ = static_cast<int>(drawable.width);
        readHeight_ = static_cast<int>(drawable.height);
        pixels_ = readPixels(0, 0, readWidth_, readHeight_);
    });
    // Emptied so that a frame that never reaches the swap fails below instead of passing on the
    // previous frame's pixels.
    pixels_.clear();
    Director::getInstance()->mainLoop();
    ASSERT_FALSE(pixels_.empty()) << "the frame was not drawn";
}

std::vector<uint8_t> GlesFixture::readPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // Keeps rows unpadded, as the index in pixel() expects; an alignment of 8 would pad rows of
    // odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Color4B GlesFixture::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= readWidth_ || y >= readHeight_) return Color4B(0, 0, 0, 255);
    // Four bytes a pixel, bottom row first: (10, 2) in a 320 wide frame starts at byte 2600.
    const uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * readWidth_ + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

int GlesFixture::countOff(const Rect& rect, const Color4B& color, int tolerance) const
{
    int off = 0;
    // For x from 84 to 115 this checks 85 to 113; a rect two pixels wide or less checks nothing
    // and gives 0.
    for (int y = static_cast<int>(rect.getMinY()) + 1; y < static_cast<int>(rect.getMaxY()) - 1; ++y) {
        for (int x = static_cast<int>(rect.getMinX()) + 1; x < static_cast<int>(rect.getMaxX()) - 1; ++x) {
            if (!near(pixel(x, y), color, tolerance)) ++off;
        }
    }
    return off;
}

int GlesFixture::countLitAround(const Rect& rect) const
{
    const int minX = static_cast<int>(rect.getMinX());
    const int maxX = static_cast<int>(rect.getMaxX());
    const int minY = static_cast<int>(rect.getMinY());
    const int maxY = static_cast<int>(rect.getMaxY());
    const Color4B black(0, 0, 0, 255);
    int lit = 0;
    for (int y = minY - 3; y < maxY + 3; ++y) {
        for (int x = minX - 3; x < maxX + 3; ++x) {
            // For x from 84 to 148 the ring's columns are 81, 82, 149 and 150; 83 and 148 are left
            // out for blended edges.
            const bool inRing = x < minX - 1 || x >= maxX + 1 || y < minY - 1 || y >= maxY + 1;
            if (inRing && !near(pixel(x, y), black, 2)) ++lit;
        }
    }
    return lit;
}

std::vector<uint8_t> GlesFixture::solidPixels(int width, int height, const Color4B& color)
{
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.r;
        rgba[i + 1] = color.g;
        rgba[i + 2] = color.b;
        rgba[i + 3] = color.a;
    }
    return rgba;
}

Texture2D* GlesFixture::solidTexture(int width, int height, const Color4B& color)
{
    return Texture2D::createWithPixels(width, height, solidPixels(width, height, color), "solid");
}
