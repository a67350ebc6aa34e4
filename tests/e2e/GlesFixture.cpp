#include "GlesFixture.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Scene.h"

using namespace engine;

bool near(const Color4B& a, const Color4B& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

void GlesFixture::SetUp()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    view_ = SdlGLView::create("e2e", Size(kWidth, kHeight), false);
    ASSERT_NE(view_, nullptr) << "no offscreen GL ES 2 window";
    view_->retain();
    Director* director = Director::getInstance();
    director->reset();
    director->setOpenGLView(view_);
    director->setContentScaleFactor(1.0f);
    view_->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::FIXED_WIDTH);
    backend_ = std::make_unique<Gles2RenderBackend>(view_);
    director->setRenderBackend(backend_.get());

    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "rolvena-e2e" / (name + "." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    scratchDir_ = dir.string() + "/";
    FileUtils::getInstance()->setWritablePath(scratchDir_);

    scene_ = Scene::create();
    director->runWithScene(scene_);
}

void GlesFixture::TearDown()
{
    Director* director = Director::getInstance();
    director->reset();
    director->setRenderBackend(nullptr);
    backend_.reset();
    director->setOpenGLView(nullptr);
    if (view_) view_->release();
    view_ = nullptr;
}

void GlesFixture::replaceBackend()
{
    Director* director = Director::getInstance();
    director->setRenderBackend(nullptr);
    backend_ = std::make_unique<Gles2RenderBackend>(view_);
    director->setRenderBackend(backend_.get());
}

void GlesFixture::drawFrame()
{
    view_->runBeforeNextSwap([this] {
        const Size drawable = view_->getDrawableSize();
        readWidth_ = static_cast<int>(drawable.width);
        readHeight_ = static_cast<int>(drawable.height);
        pixels_ = readPixels(0, 0, readWidth_, readHeight_);
    });
    pixels_.clear();
    Director::getInstance()->mainLoop();
    ASSERT_FALSE(pixels_.empty()) << "the frame was not drawn";
}

std::vector<uint8_t> GlesFixture::readPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Color4B GlesFixture::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= readWidth_ || y >= readHeight_) return Color4B(0, 0, 0, 255);
    const uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * readWidth_ + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

int GlesFixture::countOff(const Rect& rect, const Color4B& color, int tolerance) const
{
    int off = 0;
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
