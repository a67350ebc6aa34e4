/*
 * Writes PNG files and reads them back to prove that no pixel byte changes, then feeds the loader
 * and the saver input they must refuse. The files go into a temporary directory local to each
 * test, and the engine fixture is not used. Failure has a fixed form: false is returned and one
 * log line names the file.
 */
#include <gtest/gtest.h>

#include <functional>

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
    EXPECT_EQ(image.rgba, pixels);
}

TEST(ImageTest, UndecodableDataFailsWithOneNamedLine)
{
    assets_test::TempDir dir;
    // The eight signature bytes are a real PNG's and no chunk follows them, so the failure must
    // come from decoding, not from opening the file.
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
             return Image::savePNG(dir / "no/such/folder/unwritable.png", 1, 1, pixel);
         }},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps an earlier case's line out of the count.
        const LogCapture log;
        Image image;
        EXPECT_FALSE(c.load(image)) << c.label;
        ASSERT_EQ(log.entries().size(), 1u) << c.label << ": " << assets_test::joined(log);
        EXPECT_NE(log.entries()[0].text.find(c.label), std::string::npos) << log.entries()[0].text;
    }
}

}  // namespace
