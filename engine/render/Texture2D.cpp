#include "engine/render/Texture2D.h"

#include <utility>

#include "engine/base/Log.h"
#include "engine/core/Director.h"

namespace engine {

namespace {
uint32_t gNextTextureId = 1;
void (*gBackendDeleter)(uint32_t) = nullptr;

bool sizeMatches(int width, int height, const std::vector<uint8_t>& rgba, const std::string& key)
{
    if (width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4) return true;
    log(LogPriority::Error, "Texture2D", "%s: %dx%d does not match %zu bytes of pixels", key.c_str(), width, height,
        rgba.size());
    return false;
}
}  // namespace

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba, std::string key)
{
    if (!sizeMatches(width, height, rgba, key)) return nullptr;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
    return createWithPremultipliedPixels(width, height, std::move(rgba), std::move(key));
}

Texture2D* Texture2D::createWithPremultipliedPixels(int width, int height, std::vector<uint8_t> rgba, std::string key)
{
    if (!sizeMatches(width, height, rgba, key)) return nullptr;
    auto* texture = new Texture2D();
    texture->width_ = width;
    texture->height_ = height;
    texture->pixels_ = std::move(rgba);
    texture->key_ = std::move(key);
    texture->id_ = gNextTextureId++;
    texture->autorelease();
    return texture;
}

Texture2D::~Texture2D()
{
    if (backendHandle != 0 && gBackendDeleter) gBackendDeleter(backendHandle);
}

Size Texture2D::getContentSize() const
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    return {static_cast<float>(width_) / scale, static_cast<float>(height_) / scale};
}

void Texture2D::replacePremultipliedPixels(int width, int height, std::vector<uint8_t> rgba)
{
    if (!sizeMatches(width, height, rgba, key_)) return;
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    backendDirty = true;
}

void Texture2D::setBackendDeleter(void (*deleter)(uint32_t handle))
{
    gBackendDeleter = deleter;
}

}  // namespace engine
