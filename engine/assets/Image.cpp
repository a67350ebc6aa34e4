/*
 * Decodes pictures to RGBA8 through stb_image, writes PNG files and reads run lists of opacity
 * from a custom PNG chunk. Both loaders end in loadFromMemory(), which fills the image's size and
 * pixels. readSize() and readOpacity() work from the file alone and fill no image. For opacity,
 * opacityChunk() finds the raw bytes and parseOpacity() decodes them with readVarint(), checking
 * each run against the picture's width.
 */
#include "engine/assets/Image.h"

#include <atomic>
#include <climits>
#include <cstdint>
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
// A running total over all images. Relaxed ordering is enough because no other memory is published
// through it.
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
    // The first entry found anywhere in the text wins, so the order of the table matters: "bad
    // huffman code" is settled by "huff" before "code" is tried.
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
    // The decoder takes the length as an int, so a larger size could not be passed on intact.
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
    // The members change only after a successful decode; a failed load leaves the earlier picture
    // in place.
    width = w;
    height = h;
    // The factors are widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, too much for
    // an int. The buffer has four channels whatever the file had, so channelsInFile plays no part.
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
    // An empty file arrives with size 0 and is reported there.
    return loadFromMemory(data.data(), data.size(), fullPath);
}

bool Image::readSize(const std::string& fullPath, int& width, int& height)
{
    int channels = 0;
    // stbi_info() reads the header without decoding the pixels, so a file can pass here and still
    // fail to load.
    if (stbi_info(fullPath.c_str(), &width, &height, &channels) == 1 && width > 0 && height > 0) return true;
    log(LogPriority::Error, kLogTag, "image %s: cannot read its size (%s)", fullPath.c_str(),
        readableReason(stbi_failure_reason()).c_str());
    return false;
}

namespace {
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Letter case carries meaning in PNG chunk types: the small first letter marks the chunk as
// optional, so decoders that do not know it skip it.
constexpr char kOpacityChunk[4] = {'o', 'p', 'A', 'Q'};
constexpr char kPixelsChunk[4] = {'I', 'D', 'A', 'T'};

uint32_t bigEndian(const uint8_t* bytes)
{
    // The bytes 00 00 01 2c give 256 + 44 = 300. Each byte is widened before its shift, as 0x80 <<
    // 24 would not fit a signed int.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

/// The data of the opacity chunk, looked for among the chunks before the pixels; empty when none.
std::vector<uint8_t> opacityChunk(std::FILE* file)
{
    uint8_t signature[8];
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        std::memcmp(signature, kPngSignature, sizeof signature) != 0)
        return {};
    uint8_t head[8];
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum; the head read
    // here is the first two.
    while (std::fread(head, 1, sizeof head, file) == sizeof head) {
        const uint32_t length = bigEndian(head);
        // Reaching the pixels ends the search, so an opacity chunk behind them is not found. The
        // limit keeps a damaged length from driving a huge allocation or seek.
        if (std::memcmp(head + 4, kPixelsChunk, 4) == 0 || length > (1u << 30)) return {};
        if (std::memcmp(head + 4, kOpacityChunk, 4) != 0) {
            // The extra 4 bytes step over the checksum. A seek beyond the end may succeed; the
            // next head then reads short and ends the loop.
            if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) return {};
            continue;
        }
        std::vector<uint8_t> data(length);
        if (std::fread(data.data(), 1, length, file) != length) return {};
        return data;
    }
    return {};
}

/// LEB128 at `at`; false past the end or beyond 32 bits.
bool readVarint(const std::vector<uint8_t>& data, std::size_t& at, uint32_t& value)
{
    value = 0;
    // Seven bits per byte, lowest first, in at most five bytes: ac 02 gives 44 + (2 << 7) = 300.
    for (int shift = 0; shift < 32; shift += 7) {
        if (at >= data.size()) return false;
        const uint8_t byte = data[at++];
        value |= uint32_t{byte & 0x7fu} << shift;
        if ((byte & 0x80u) == 0) return true;
    }
    return false;
}

/// The runs of each row: a count, then per run the gap since the last run's end and its length.
bool parseOpacity(const std::vector<uint8_t>& data, int width, int height, Texture2D::Opacity& opacity)
{
    opacity = {};
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        opacity.rowFirst.push_back(static_cast<uint32_t>(opacity.runs.size()));
        uint32_t count = 0;
        if (!readVarint(data, at, count) || count > static_cast<uint32_t>(width)) return false;
        uint32_t end = 0;
        for (uint32_t run = 0; run < count; ++run) {
            uint32_t gap = 0;
            uint32_t length = 0;
            if (!readVarint(data, at, gap) || !readVarint(data, at, length) || length == 0) return false;
            // Computed in 64 bits, so that a huge gap or length cannot wrap round and pass the
            // width check.
            const uint64_t begin = uint64_t{end} + gap;
            // Only a row's first run may have gap 0, meaning it starts at column 0; a later one
            // would touch the run before it. In a row 10 wide, gap 2 and length 3 give [2, 5),
            // then gap 1 and length 4 give [6, 10).
            if (begin + length > static_cast<uint64_t>(width) || (run > 0 && gap == 0)) return false;
            end = static_cast<uint32_t>(begin + length);
            opacity.runs.emplace_back(static_cast<uint16_t>(begin), static_cast<uint16_t>(end));
        }
    }
    // One entry beyond the last row, so row y owns the runs from rowFirst[y] up to rowFirst[y +
    // 1]. Rows with 2, 0 and 1 runs give 0, 2, 2, 3.
    opacity.rowFirst.push_back(static_cast<uint32_t>(opacity.runs.size()));
    // Leftover bytes mean that the data was made for another size, so they count as failure.
    return at == data.size();
}
}  // namespace

bool Image::readOpacity(const std::string& fullPath, int width, int height, Texture2D::Opacity& opacity)
{
    opacity = {};
    // Run ends are stored in 16 bits and can equal the width, which therefore may not exceed
    // UINT16_MAX.
    if (width <= 0 || height <= 0 || width > UINT16_MAX) return false;
    std::FILE* file = std::fopen(fullPath.c_str(), "rb");
    if (file == nullptr) return false;
    const std::vector<uint8_t> data = opacityChunk(file);
    std::fclose(file);
    // A picture without the chunk is an ordinary case and is not logged; only a chunk that does
    // not fit is.
    if (data.empty()) return false;
    if (parseOpacity(data, width, height, opacity)) return true;
    // Parsing may have stopped halfway; the rows filled so far are cleared so that the caller gets
    // no partial result.
    opacity = {};
    log(LogPriority::Error, kLogTag, "image %s: its opacity does not fit %d x %d pixels", fullPath.c_str(), width,
        height);
    return false;
}

// Works in place and keeps no record of having run, so a second call would darken translucent
// pixels again.
void Image::premultiply()
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 255) continue;
        // Adding 127 rounds to the nearest value: colour 100 at alpha 201 gives 20227 / 255 = 79,
        // where plain division gives 78.
        for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127) / 255);
    }
}

bool Image::savePNG(const std::string& path, int width, int height, const uint8_t* rgba)
{
    // The width limit keeps the row length in bytes, width * 4, within an int.
    if (width <= 0 || height <= 0 || rgba == nullptr || width > INT_MAX / kChannels) {
        log(LogPriority::Error, kLogTag, "image %s: nothing to write (%d x %d)", path.c_str(), width, height);
        return false;
    }
    // That row length is also the stride, so the rows must follow one another without padding.
    if (stbi_write_png(path.c_str(), width, height, kChannels, rgba, width * kChannels) == 0) {
        log(LogPriority::Error, kLogTag, "image %s: cannot write PNG", path.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
