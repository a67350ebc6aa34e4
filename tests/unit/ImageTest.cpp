/*
 * Checks that Image writes and reads PNG files without changing a byte of the pixels, that
 * failures return false with one log line naming the file, and that the opacity stored in a
 * picture's own chunk is read only when it fits the picture. For the last, a plain picture is
 * saved and a handmade chunk is spliced into the file before it is read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "AssetsTestSupport.h"
#include "engine/assets/Image.h"

using engine::Image;

namespace {

TEST(ImageTest, PngRoundTripKeepsRowsAndStraightAlpha)
{
    // 3 x 2, top row first, with half and zero alpha that must not be premultiplied on the way.
    const std::vector<uint8_t> pixels = {255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 255, 0,
                                         10,  20, 30, 40,  200, 100, 50, 255, 1, 2, 3,   4};
    assets_test::TempDir dir;
    const std::string path = dir / "out.png";
    ASSERT_TRUE(Image::savePNG(path, 3, 2, pixels.data()));

    Image image;
    ASSERT_TRUE(image.loadFromFile(path));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // Compared byte for byte: premultiplying would turn the second pixel (0, 255, 0, 128) into (0,
    // 128, 0, 128) and lose the blue of the third, whose alpha is zero.
    EXPECT_EQ(image.rgba, pixels);
}

TEST(ImageTest, UndecodableDataFailsWithOneNamedLine)
{
    assets_test::TempDir dir;
    // The eight signature bytes are those of a real PNG, so the file looks like one until its
    // chunks are read.
    const std::string png = dir.write("fake.png", "\x89PNG\r\n\x1a\n truncated");
    const struct {
        const char* label;  // also what the log line must name
        std::function<bool(Image&)> load;
    } cases[] = {
        {"fake.png", [&](Image& i) { return i.loadFromFile(png); }},
        {"missing.png", [&](Image& i) { return i.loadFromFile(dir / "missing.png"); }},
        {"empty.png", [](Image& i) { return i.loadFromMemory(nullptr, 0, "empty.png"); }},
        {"unwritable.png",
         [&](Image&) {
             const uint8_t pixel[4] = {};
             // savePNG does not make missing folders, so the write has to fail.
             return Image::savePNG(dir / "no/such/folder/unwritable.png", 1, 1, pixel);
         }},
    };
    for (const auto& c : cases) {
        const LogCapture log;
        Image image;
        EXPECT_FALSE(c.load(image)) << c.label;
        ASSERT_EQ(log.entries().size(), 1u) << c.label << ": " << assets_test::joined(log);
        EXPECT_NE(log.entries()[0].text.find(c.label), std::string::npos) << log.entries()[0].text;
    }
}

/// `path` with an opacity chunk of `body` after its header (the reader skips the CRC).
void addOpacityChunk(const std::string& path, const std::vector<uint8_t>& body)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A PNG starts with an 8 byte signature. The header chunk follows, with 13 bytes of data and
    // 12 around it for length, type and CRC. The new chunk therefore goes in at byte 33.
    const std::size_t afterHeader = 8 + 12 + 13;
    const auto size = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> chunk;
    chunk.reserve(12 + body.size());
    // The length comes first, highest byte first, and counts the body alone: 8 bytes of body give
    // 0, 0, 0, 8.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(size >> shift));
    for (const char letter : {'o', 'p', 'A', 'Q'}) chunk.push_back(static_cast<uint8_t>(letter));
    chunk.insert(chunk.end(), body.begin(), body.end());
    chunk.resize(chunk.size() + 4, 0);  // the CRC
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk.begin(), chunk.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Rows of a 4 x 2 picture: a count of runs, then per run the gap since the last one and its length.
TEST(ImageTest, OpacityIsReadFromTheFileOnlyWhenItFits)
{
    using Runs = std::vector<std::pair<uint16_t, uint16_t>>;
    // Runs come back as start and end column, the end not included. In the first row of "two
    // rows", gap 0 and length 1 give {0, 1}; gap 1 and length 2 then start at 2 and give {2, 4}.
    // "Past the width" has gap 2 and length 3, which ends at 5 in a row of 4.
    const struct {
        const char* label;
        std::vector<uint8_t> body;  // empty: no chunk at all
        bool read;
        bool logged;
        Runs runs;
    } cases[] = {
        {"two rows", {2, 0, 1, 1, 2, 1, 1, 3}, true, false, {{0, 1}, {2, 4}, {1, 4}}},
        {"a row of none", {0, 1, 0, 4}, true, false, {{0, 4}}},
        {"no chunk", {}, false, false, {}},
        {"past the width", {1, 2, 3, 0}, false, true, {}},
        {"runs that touch", {2, 0, 1, 0, 1, 0}, false, true, {}},
        {"a row missing", {1, 0, 4}, false, true, {}},
        {"bytes left over", {0, 0, 7}, false, true, {}},
        {"a number cut short", {1, 0x80}, false, true, {}},
    };
    assets_test::TempDir dir;
    const std::vector<uint8_t> pixels(4 * 2 * 4, 255);
    for (const auto& c : cases) {
        const std::string path = dir / "picture.png";
        // The picture is saved anew for each case, which removes the chunk of the case before.
        ASSERT_TRUE(Image::savePNG(path, 4, 2, pixels.data()));
        if (!c.body.empty()) addOpacityChunk(path, c.body);
        const LogCapture log;
        engine::Texture2D::Opacity opacity;
        EXPECT_EQ(Image::readOpacity(path, 4, 2, opacity), c.read) << c.label;
        // A picture without the chunk is an ordinary one: the answer is false, but nothing is
        // logged.
        EXPECT_EQ(log.entries().size(), c.logged ? 1u : 0u) << c.label << ": " << assets_test::joined(log);
        // A refused chunk leaves no runs behind, even when its first row was good, as in "a row
        // missing".
        EXPECT_EQ(opacity.runs, c.runs) << c.label;
        Image image;
        EXPECT_TRUE(image.loadFromFile(path)) << c.label << ": the chunk keeps the file a picture";
    }
}

}  // namespace
