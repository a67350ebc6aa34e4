#include "engine/assets/TextureCache.h"

#include "engine/assets/FileUtils.h"
#include "engine/assets/Image.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kLogTag = "assets";
}  // namespace

TextureCache* TextureCache::getInstance()
{
    // Never destroyed, so the textures stay reachable until the process ends.
    static TextureCache* instance = new TextureCache();
    return instance;
}

Texture2D* TextureCache::addImage(const std::string& filename)
{
    return addImageWithKey(filename, filename);
}

Texture2D* TextureCache::addImageWithKey(const std::string& filename, const std::string& key)
{
    if (Texture2D* cached = getTextureForKey(key)) return cached;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) {
        log(LogPriority::Error, kLogTag, "texture %s: file not found", filename.c_str());
        return nullptr;
    }
    Image image;
    if (!image.loadFromFile(path)) return nullptr;
    Texture2D* texture = Texture2D::createWithPixels(image.width, image.height, std::move(image.rgba), key);
    if (texture == nullptr) {
        log(LogPriority::Error, kLogTag, "texture %s: cannot create a %d x %d texture", filename.c_str(), image.width,
            image.height);
        return nullptr;
    }
    texture->retain();
    textures_[key] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    const auto found = textures_.find(key);
    return found == textures_.end() ? nullptr : found->second;
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    const auto found = textures_.find(key);
    if (found == textures_.end()) return;
    Texture2D* texture = found->second;
    textures_.erase(found);
    texture->release();
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (texture == nullptr) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second == texture) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures()
{
    std::map<std::string, Texture2D*> textures;
    textures.swap(textures_);
    for (auto& entry : textures) entry.second->release();
}

}  // namespace engine
