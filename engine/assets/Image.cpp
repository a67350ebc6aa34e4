#include "engine/assets/Image.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

// Declarations only: the implementation lives in libstb.
#include "engine/base/Log.h"
#include "stb_image.h"
#include "stb_image_write.h"

namespace engine {

namespace {
constexpr const char* kLogTag = "assets";
constexpr int kChannels = 4;  // always decoded to RGBA8
std::atomic<uint64_t> gDecodedBytes{0};

/// The decoder's terse reason as words, with the decoder's own words after it. It can quote bytes
/// of the file (an unknown chunk's type): those are written as \xNN unless they are printable.
std::string readableReason(const char* reason)
{
    std::string quoted;
    for (const char* c = reason ? reason : "no reason given"; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7f) {
            quoted += *c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        }
    }
    static const struct {
        const char* says;
        const char* means;
    } kReasons[] = {
        {"outofdata", "the file ends before its pixels do: cut short or damaged"},
        {"read past buffer", "the file ends before its pixels do: cut short or damaged"},
        {"not enough pixels", "it holds fewer pixels than its size says"},
        {"zlib", "its compressed pixels are damaged"},
        {"huff", "its compressed pixels are damaged"},
        {"code", "its compressed pixels are damaged"},
        {"bad dist", "its compressed pixels are damaged"},
        {"bad sizes", "its compressed pixels are damaged"},
        {"chunk not known", "it has a part of no known kind"},
        {"unknown image type", "not a picture of a known format"},
        {"bad png sig", "not a picture of a known format"},
        {"outofmem", "not enough memory to decode it"},
        {"too large", "larger than a picture may be"},
    };
    for (const auto& known : kReasons) {
        if (quoted.find(known.says) != std::string::npos) return std::string(known.means) + ": " + quoted;
    }
    return "damaged: " + quoted;
}
}  // namespace

uint64_t Image::decodedBytes()
{
    return gDecodedBytes.load(std::memory_order_relaxed);
}

bool Image::loadFromMemory(const uint8_t* data, std::size_t size, const std::string& sourceName)
{
    if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        log(LogPriority::Error, kLogTag, "image %s: no data", sourceName.c_str());
        return false;
    }
    int w = 0;
    int h = 0;
    int channelsInFile = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channelsInFile, kChannels);
    if (pixels == nullptr) {
        log(LogPriority::Error, kLogTag, "image %s: cannot decode (%s)", sourceName.c_str(),
            readableReason(stbi_failure_reason()).c_str());
        return false;
    }
    width = w;
    height = h;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * kChannels;
    rgba.assign(pixels, pixels + bytes);
    gDecodedBytes.fetch_add(bytes, std::memory_order_relaxed);
    stbi_image_free(pixels);
    return true;
}

bool Image::loadFromFile(const std::string& fullPath)
{
    std::FILE* file = std::fopen(fullPath.c_str(), "rb");
    if (file == nullptr) {
        log(LogPriority::Error, kLogTag, "image %s: cannot open", fullPath.c_str());
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    std::fclose(file);
    return loadFromMemory(data.data(), data.size(), fullPath);
}

bool Image::readSize(const std::string& fullPath, int& width, int& height)
{
    int channels = 0;
    if (stbi_info(fullPath.c_str(), &width, &height, &channels) == 1 && width > 0 && height > 0) return true;
    log(LogPriority::Error, kLogTag, "image %s: cannot read its size (%s)", fullPath.c_str(),
        readableReason(stbi_failure_reason()).c_str());
    return false;
}

void Image::premultiply()
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

bool Image::savePNG(const std::string& path, int width, int height, const uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr || width > INT_MAX / kChannels) {
        log(LogPriority::Error, kLogTag, "image %s: nothing to write (%d x %d)", path.c_str(), width, height);
        return false;
    }
    if (stbi_write_png(path.c_str(), width, height, kChannels, rgba, width * kChannels) == 0) {
        log(LogPriority::Error, kLogTag, "image %s: cannot write PNG", path.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
