#include <gtest/gtest.h>

#include "AssetsTestSupport.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/Image.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"

using engine::FileUtils;
using engine::Texture2D;
using engine::TextureCache;

namespace {

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRoot_ = files->getDefaultResourceRootPath();
        savedSearchPaths_ = files->getSearchPaths();
        files->setDefaultResourceRootPath(ROLVENA_TEST_DATA_DIR);
        files->setSearchPaths({"atlas"});
        cache->removeAllTextures();
    }
    void TearDown() override
    {
        cache->removeAllTextures();
        // Runs after the cache has let go, so textures held only by the pool are freed before the
        // next test.
        engine::AutoreleasePool::getInstance()->drain();
        files->setDefaultResourceRootPath(savedRoot_);
        files->setSearchPaths(savedSearchPaths_);
    }

    FileUtils* files = FileUtils::getInstance();
    TextureCache* cache = TextureCache::getInstance();

private:
    std::string savedRoot_;
    std::vector<std::string> savedSearchPaths_;
};

// The size comes from the file's header; pixels are decoded only when asked for, and a file
// texture drops them after its upload and decodes them again for the next one.
TEST_F(TextureCacheTest, DecodesOnlyWhenPixelsAreAskedForAndDropsThemAfterUpload)
{
    // The counter is shared by the whole process and other tests add to it, so only its growth
    // means anything.
    const uint64_t decodedBefore = engine::Image::decodedBytes();
    Texture2D* texture = cache->addImage("fixture.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 16);
    EXPECT_TRUE(texture->getPixels().empty());
    EXPECT_EQ(engine::Image::decodedBytes(), decodedBefore);

    EXPECT_EQ(texture->loadPixels().size(), 16u * 8u * 4u);
    // One decode of 16 x 8 pixels at 4 bytes each adds 512.
    EXPECT_EQ(engine::Image::decodedBytes(), decodedBefore + 16u * 8u * 4u);
    // Stands in for the renderer, which is not running here.
    texture->pixelsUploaded();
    EXPECT_TRUE(texture->getPixels().empty());
    EXPECT_TRUE(texture->canProvidePixels());
    // The pixels were just dropped, so this value, the alpha of pixel (11, 4), can only come from
    // a second decode.
    EXPECT_EQ(texture->loadPixels()[(4 * 16 + 11) * 4 + 3], 128);
    cache->removeAllTextures();
}

TEST_F(TextureCacheTest, LoadsOnceAndKeysByTheNameAsked)
{
    Texture2D* texture = cache->addImage("fixture.png");
    ASSERT_NE(texture, nullptr);
    engine::AutoreleasePool::getInstance()->drain();  // the cache keeps it alive
    EXPECT_EQ(cache->addImage("fixture.png"), texture);
    EXPECT_EQ(cache->getTextureForKey("fixture.png"), texture);
    // The resolved path is not a second key for the same texture.
    EXPECT_EQ(cache->getTextureForKey(files->fullPathForFilename("fixture.png")), nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 16);
    EXPECT_EQ(texture->getPixelsHigh(), 8);

    // Pixel (11, 4) is (0, 255, 0, 128) in the file: the texture holds it premultiplied.
    const std::size_t at = (4 * 16 + 11) * 4;
    // Green is 255 * 128 / 255 = 128; without premultiplying it would still be 255.
    EXPECT_EQ(texture->loadPixels()[at + 1], 128);
    EXPECT_EQ(texture->loadPixels()[at + 3], 128);

    // Keeps the old texture alive past its removal, so that its id can still be read and compared
    // with the new one.
    texture->retain();
    cache->removeTextureForKey("fixture.png");
    EXPECT_EQ(cache->getTextureForKey("fixture.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    Texture2D* reloaded = cache->addImage("fixture.png");
    EXPECT_NE(reloaded->getId(), texture->getId());
    texture->release();

    // Removal by pointer must clear the entry just as removal by key did above.
    cache->removeTexture(reloaded);
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, MissingOrBrokenFilesGiveNullAndOneLine)
{
    assets_test::TempDir dir;
    const std::string broken = dir.write("broken.png", "not a png");
    // One file is absent, the other is found but cannot be decoded. Both must end the same way,
    // with no entry left in the cache.
    for (const std::string& name : {std::string("nowhere.png"), broken}) {
        const LogCapture log;
        EXPECT_EQ(cache->addImage(name), nullptr) << name;
        EXPECT_EQ(log.entries().size(), 1u) << name << ": " << assets_test::joined(log);
        EXPECT_EQ(cache->getTextureCount(), 0u);
    }
}

// A file whose header reads but whose pixels do not: one line naming it and saying why in
// words (the decoder quotes the unknown chunk's type bytes), however often the pixels are asked for.
TEST_F(TextureCacheTest, UndecodablePixelsAreTriedOnceAndSaidReadably)
{
    assets_test::TempDir dir;
    std::string bytes = assets_test::readFile(files->fullPathForFilename("fixture.png"));
    const std::size_t data = bytes.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    bytes.replace(data, 4, std::string("\x01\x02\x9c\x04", 4));  // a critical chunk of no known type
    const std::string damaged = dir.write("damaged.png", bytes);

    const LogCapture log;
    Texture2D* texture = cache->addImage(damaged);
    ASSERT_NE(texture, nullptr);
    for (int use = 0; use < 3; ++use) EXPECT_TRUE(texture->loadPixels().empty());
    EXPECT_FALSE(texture->canProvidePixels());
    ASSERT_EQ(log.entries().size(), 1u) << assets_test::joined(log);
    const std::string& line = log.entries()[0].text;
    EXPECT_NE(line.find(damaged), std::string::npos) << line;
    EXPECT_NE(line.find("a part of no known kind: \\x01\\x02\\x9c\\x04 PNG chunk not known"), std::string::npos)
        << line;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "raw byte in: " << line;
}

}  // namespace
