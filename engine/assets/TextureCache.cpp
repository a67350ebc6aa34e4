/*
 * Keeps one texture per key and creates it without decoding its pixels. A request first looks up
 * the key; on a miss it takes the size from the file's header, or from the caller for a file still
 * to come, and builds a texture around a callback that decodes later. The map holds a reference to
 * each texture until it is removed, so textures retained elsewhere survive removal.
 */
#include "engine/assets/TextureCache.h"

#include <filesystem>
#include <system_error>

#include "engine/assets/FileUtils.h"
#include "engine/assets/Image.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kLogTag = "assets";

// The error_code overload does not throw; a path that cannot be examined counts as not there.
bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

/// Decodes the file on whichever thread asks; logs and gives nothing when it cannot. A file `toCome`
/// that is not there yet gives nothing, quietly, until it is.
Texture2D::PixelSource decoder(const std::string& path, bool premultiplied, bool toCome = false)
{
    // Captures by value because the callback runs after this function has returned, possibly on
    // another thread.
    return [path, premultiplied, toCome] {
        if (toCome && !isRegularFile(path)) {
            // notYet sets a file that has not arrived apart from a failed decode, which gives
            // plain empty Pixels.
            Texture2D::Pixels later;
            later.notYet = true;
            return later;
        }
        Image image;
        if (!image.loadFromFile(path)) return Texture2D::Pixels{};
        // Colours packed as premultiplied must skip this: multiplying by alpha twice would darken
        // translucent pixels.
        if (!premultiplied) image.premultiply();
        Texture2D::Pixels pixels;
        pixels.width = image.width;
        pixels.height = image.height;
        pixels.rgba = std::move(image.rgba);
        return pixels;
    };
}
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

Texture2D* TextureCache::addImageWithKey(const std::string& filename, const std::string& key, bool premultiplied)
{
    // A hit is decided by key alone; `filename` and `premultiplied` matter only for the call that
    // creates the texture.
    if (Texture2D* cached = getTextureForKey(key)) return cached;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) {
        log(LogPriority::Error, kLogTag, "texture %s: file not found", filename.c_str());
        return nullptr;
    }
    // Only the size now: the pixels are decoded when a drawing backend first needs them.
    int width = 0;
    int height = 0;
    if (!Image::readSize(path, width, height)) return nullptr;
    return created(width, height, path, premultiplied, false, key);
}

// There may be no header to read yet, so the caller must supply the size.
Texture2D* TextureCache::addImageToCome(const std::string& fullPath, const std::string& key, int width, int height,
                                        bool premultiplied)
{
    if (Texture2D* cached = getTextureForKey(key)) return cached;
    return created(width, height, fullPath, premultiplied, true, key);
}

// Call only when `key` is absent, as both callers check: the assignment into textures_ would
// overwrite an older texture without releasing it.
Texture2D* TextureCache::created(int width, int height, const std::string& path, bool premultiplied, bool toCome,
                                 const std::string& key)
{
    Texture2D::PixelSource source = decoder(path, premultiplied, toCome);
    // With a background decoder set, the texture gets that decoder's job as well as the plain
    // source; otherwise just the source.
    Texture2D* texture = backgroundDecoder_ ? Texture2D::createDecodedInBackground(
                                                  width, height, std::move(source),
                                                  backgroundDecoder_(path, width, height, premultiplied), key)
                                            : Texture2D::createDeferred(width, height, std::move(source), key);
    if (texture == nullptr) return nullptr;
    texture->retain();
    textures_[key] = texture;
    return texture;
}

// Keys are compared as given, without resolving paths, and the result is not retained for the
// caller.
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
    // The entry goes first, so the map never holds a pointer to a texture already released.
    textures_.erase(found);
    texture->release();
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (texture == nullptr) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second == texture) {
            it->second->release();
            // erase returns the next iterator, which keeps the walk valid after a removal.
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures()
{
    std::map<std::string, Texture2D*> textures;
    // Swapping empties the cache before the first release, so a lookup made meanwhile finds
    // nothing instead of a dying texture.
    textures.swap(textures_);
    for (auto& entry : textures) entry.second->release();
}

}  // namespace engine
