#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

/// An RGBA8 picture with premultiplied alpha. The pixels stay on the CPU side; a drawing
/// backend uploads them on first use and keeps its own handle in `backendHandle`.
class Texture2D : public Ref {
public:
    /// Takes `rgba` (width * height * 4 bytes, straight alpha) and premultiplies it.
    static Texture2D* createWithPixels(int width, int height, std::vector<uint8_t> rgba, std::string key);
    /// Pixels already premultiplied (rendered text, captures).
    static Texture2D* createWithPremultipliedPixels(int width, int height, std::vector<uint8_t> rgba,
                                                     std::string key);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    /// Size in points: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    const std::string& getKey() const { return key_; }
    /// A unique, never reused number (batching compares it).
    uint32_t getId() const { return id_; }

    /// Called by the backend that owns the handle; released by the backend's deleter on destruction.
    uint32_t backendHandle = 0;
    /// Set when the pixels change after an upload (labels re-rendering their text).
    bool backendDirty = true;
    void replacePremultipliedPixels(int width, int height, std::vector<uint8_t> rgba);

    /// Installed by a drawing backend so that destroyed textures free their GPU copy.
    static void setBackendDeleter(void (*deleter)(uint32_t handle));

private:
    Texture2D() = default;

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string key_;
    uint32_t id_ = 0;
};

}  // namespace engine
