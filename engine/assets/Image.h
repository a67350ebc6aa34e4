#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Texture2D.h"

namespace engine {

/// A decoded picture, RGBA8, straight alpha, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    /// PNG (or anything stb_image reads); false and one log line when it cannot be decoded.
    bool loadFromMemory(const uint8_t* data, std::size_t size, const std::string& sourceName);
    bool loadFromFile(const std::string& fullPath);
    /// Width and height from the file's header, without decoding; false and one log line when
    /// the file is not a picture stb_image reads.
    static bool readSize(const std::string& fullPath, int& width, int& height);
    /// Where the picture is opaque, as the file says (the asset build writes it in, chunk "opAQ"
    /// before the pixels): false, quietly, when it says nothing; false and one log line when what
    /// it says does not fit `width` x `height`.
    static bool readOpacity(const std::string& fullPath, int width, int height, Texture2D::Opacity& opacity);
    /// Straight alpha to premultiplied, in place (rounded).
    void premultiply();
    /// Writes PNG; rows top first.
    static bool savePNG(const std::string& path, int width, int height, const uint8_t* rgba);
    /// Bytes of RGBA decoded by every Image since the process started (any thread).
    static uint64_t decodedBytes();
};

}  // namespace engine
