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
    /// Writes PNG; rows top first.
    static bool savePNG(const std::string& path, int width, int height, const uint8_t* rgba);
};

}  // namespace engine
