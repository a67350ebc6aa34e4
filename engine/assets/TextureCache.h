#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/render/Texture2D.h"

namespace engine {

/// Textures by key. The key of a texture loaded from a file is the name it was asked for
/// (for example "title_gameimage.png"), so it can be removed by that name.
class TextureCache {
public:
    static TextureCache* getInstance();
    /// Reads the size on first use (the pixels are decoded when first drawn); nullptr (one log
    /// line) when the file is missing or not a picture.
    Texture2D* addImage(const std::string& filename);
    /// Loads `filename` (resolved like addImage) unless `key` is cached, and caches it under `key`.
    /// Atlases use it: the texture next to "loading/x.plist" is cached as the name the plist gives.
    /// `premultiplied`: the file's colours are already multiplied by their alpha.
    Texture2D* addImageWithKey(const std::string& filename, const std::string& key, bool premultiplied = false);
    /// A texture of the size given whose file is still to come (FileUtils::setFilesToCome): it
    /// draws nothing until the file is there, then reads it as addImage would.
    Texture2D* addImageToCome(const std::string& fullPath, const std::string& key, int width, int height,
                              bool premultiplied = false);
    /// Makes the background decode of a file picture of `width` x `height` pixels (`premultiplied`:
    /// its colours are already multiplied by their alpha), for textures made from then on; none by default (the engine
    /// decodes files itself). A page installs the browser's.
    using BackgroundDecoder = std::function<std::unique_ptr<Texture2D::BackgroundDecode>(
        const std::string& fullPath, int width, int height, bool premultiplied)>;
    void setBackgroundDecoder(BackgroundDecoder decoder) { backgroundDecoder_ = std::move(decoder); }
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();
    std::size_t getTextureCount() const { return textures_.size(); }

private:
    TextureCache() = default;
    Texture2D* created(int width, int height, const std::string& path, bool premultiplied, bool toCome,
                       const std::string& key);
    BackgroundDecoder backgroundDecoder_;
    std::map<std::string, Texture2D*> textures_;  // retained
};

}  // namespace engine
