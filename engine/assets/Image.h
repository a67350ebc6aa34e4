#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    /// Straight alpha to premultiplied, in place (rounded).
    void premultiply();
    /// Writes PNG; rows top first.
    static bool savePNG(const std::string& path, int width, int height, const uint8_t* rgba);
    /// Bytes of RGBA decoded by every Image since the process started (any thread).
    static uint64_t decodedBytes();
};

}  // namespace engine
