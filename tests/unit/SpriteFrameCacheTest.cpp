/*
 * Checks how atlas plists become named sprite frames and shared textures in two global caches. The
 * caches and the file settings belong to the whole process, so the fixture empties the caches
 * around each test and puts the resource root and search paths back afterwards. A test points the
 * root at stored fixtures, at a temporary directory it fills itself or at the packaged resources,
 * loads atlases, and then examines frames, textures and captured log lines. For packaged atlases,
 * decoded pixels confirm that each frame's rectangle fits its picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "AssetsTestSupport.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/GeometryString.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture2D.h"

using engine::FileUtils;
using engine::Rect;
using engine::Size;
using engine::SpriteFrame;
using engine::SpriteFrameCache;
using engine::TextureCache;
using engine::Vec2;

namespace {

/// Empty caches, a resource root of our choosing; both restored afterwards.
class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before useRoot() overwrites them, or TearDown() would have nothing to go
        // back to.
        savedRoot_ = files->getDefaultResourceRootPath();
        savedSearchPaths_ = files->getSearchPaths();
        useRoot(std::string(ROLVENA_TEST_DATA_DIR) + "/atlas", {});
        frames->removeSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
    }
    void TearDown() override
    {
        frames->removeSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
        // Comes after the caches have let go, so objects still waiting in the pool are not carried
        // into the next test.
        engine::AutoreleasePool::getInstance()->drain();
        files->setDefaultResourceRootPath(savedRoot_);
        files->setSearchPaths(savedSearchPaths_);
        // A list of awaited files left behind could make a missing file look merely late in
        // another test.
        files->setFilesToCome({});
    }

    void useRoot(const std::string& root, const std::vector<std::string>& searchPaths)
    {
        files->setDefaultResourceRootPath(root);
        files->setSearchPaths(searchPaths);
    }

    FileUtils* files = FileUtils::getInstance();
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();

private:
    std::string savedRoot_;
    std::vector<std::string> savedSearchPaths_;
};

// What a frame must report, in pixels. The rect's size is that of the upright picture, even when
// the frame is stored rotated.
struct ExpectedFrame {
    const char* atlas;
    const char* name;
    Rect rect;
    bool rotated;
    Vec2 offset;
    Size originalSize;
};

TEST_F(SpriteFrameCacheTest, ReadsEveryAtlasFormat)
{
    // The atlases describe the same pictures in different formats, so equal names must give equal
    // data, down to the half-pixel offset of green.png. blue_alias.png is a second name and must
    // match blue.png in full.
    const ExpectedFrame cases[] = {
        {"fixture.plist", "red.png", {0, 0, 4, 4}, false, {0, 0}, {4, 4}},
        {"fixture.plist", "blue.png", {5, 0, 2, 6}, true, {1, -2}, {4, 10}},
        {"fixture.plist", "green.png", {11, 4, 3, 3}, false, {0.5f, -1}, {4, 5}},
        {"format0.plist", "red.png", {0, 0, 4, 4}, false, {0, 0}, {4, 4}},
        {"format0.plist", "green.png", {11, 4, 3, 3}, false, {0.5f, -1}, {4, 5}},
        {"format3.plist", "blue.png", {5, 0, 2, 6}, true, {1, -2}, {4, 10}},
        {"format3.plist", "blue_alias.png", {5, 0, 2, 6}, true, {1, -2}, {4, 10}},
        {"format3.plist", "green.png", {11, 4, 3, 3}, false, {0.5f, -1}, {4, 5}},
    };
    for (const ExpectedFrame& c : cases) {
        const LogCapture log;
        // The atlases share frame names, so a frame left by the one before could otherwise satisfy
        // the checks.
        frames->removeSpriteFrames();
        ASSERT_TRUE(frames->addSpriteFramesWithFile(c.atlas)) << c.atlas << ": " << assets_test::joined(log);
        // The cache must hold its own reference: the factory's one goes with the pool.
        engine::AutoreleasePool::getInstance()->drain();
        const SpriteFrame* frame = frames->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr) << c.atlas << " " << c.name;
        EXPECT_EQ(frame->getRectInPixels(), c.rect) << c.atlas << " " << c.name;
        EXPECT_EQ(frame->isRotated(), c.rotated) << c.atlas << " " << c.name;
        EXPECT_EQ(frame->getOffsetInPixels(), c.offset) << c.atlas << " " << c.name;
        EXPECT_EQ(frame->getOriginalSizeInPixels(), c.originalSize) << c.atlas << " " << c.name;
        ASSERT_NE(frame->getTexture(), nullptr);
        EXPECT_EQ(frame->getTexture()->getPixelsWide(), 16);
        EXPECT_TRUE(log.entries().empty()) << assets_test::joined(log);
    }
}

TEST_F(SpriteFrameCacheTest, TextureIsCachedUnderTheNameThePlistGives)
{
    ASSERT_TRUE(frames->addSpriteFramesWithFile("fixture.plist"));
    engine::Texture2D* texture = TextureCache::getInstance()->getTextureForKey("fixture.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("red.png")->getTexture(), texture);
    EXPECT_EQ(texture->getKey(), "fixture.png");
    // A second atlas on the same texture shares it.
    ASSERT_TRUE(frames->addSpriteFramesWithFile("format3.plist"));
    EXPECT_EQ(frames->getSpriteFrameByName("green.png")->getTexture(), texture);
    // Two atlases are loaded but there is one texture: the second load reused the one already
    // cached under that key.
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, TextureBesideThePlistComesFirst)
{
    // loading/nested.plist names nested.png: there is one beside it (2 x 2) and one at the root (4 x 4).
    ASSERT_TRUE(frames->addSpriteFramesWithFile("loading/nested.plist"));
    const SpriteFrame* nested = frames->getSpriteFrameByName("nested_white.png");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getTexture()->getPixelsWide(), 2);
    // The key remains the bare name from the plist, although the file was found in loading/.
    EXPECT_NE(TextureCache::getInstance()->getTextureForKey("nested.png"), nullptr);

    // loading/elsewhere.plist names fixture.png, which only the root has.
    ASSERT_TRUE(frames->addSpriteFramesWithFile("loading/elsewhere.plist"));
    EXPECT_EQ(frames->getSpriteFrameByName("elsewhere_red.png")->getTexture()->getPixelsWide(), 16);

    // The same through a search path.
    frames->removeSpriteFrames();
    // The texture must go along with the frames: one still cached under nested.png could answer
    // the next load without a search for the file.
    TextureCache::getInstance()->removeAllTextures();
    // The atlas directory is now a search path below the root, and the 2 x 2 picture beside the
    // plist must still win over the 4 x 4 one.
    useRoot(ROLVENA_TEST_DATA_DIR, {"atlas"});
    ASSERT_TRUE(frames->addSpriteFramesWithFile("loading/nested.plist"));
    EXPECT_EQ(frames->getSpriteFrameByName("nested_white.png")->getTexture()->getPixelsWide(), 2);
}

TEST_F(SpriteFrameCacheTest, RemovingAnAtlasTakesOnlyTheFramesItStillOwns)
{
    ASSERT_TRUE(frames->addSpriteFramesWithFile("fixture.plist"));
    ASSERT_TRUE(frames->addSpriteFramesWithFile("loading/nested.plist"));
    ASSERT_TRUE(frames->addSpriteFramesWithFile("format3.plist"));  // takes over blue.png and green.png
    SpriteFrame* held = frames->getSpriteFrameByName("red.png");
    // Retained before the removal, which gives up the cache's own reference; the release() further
    // down balances it.
    held->retain();

    // blue.png and green.png now belong to format3.plist, so only red.png may go.
    frames->removeSpriteFramesFromFile("fixture.plist");
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("fixture.plist"));
    const LogCapture log;
    EXPECT_EQ(frames->getSpriteFrameByName("red.png"), nullptr);
    EXPECT_NE(frames->getSpriteFrameByName("blue.png"), nullptr);
    EXPECT_NE(frames->getSpriteFrameByName("green.png"), nullptr);
    EXPECT_NE(frames->getSpriteFrameByName("nested_white.png"), nullptr);
    EXPECT_EQ(frames->getFrameCount(), 4u);  // blue, its alias, green, nested_white
    // A frame somebody holds outlives its removal from the cache.
    EXPECT_EQ(held->getRectInPixels(), Rect(0, 0, 4, 4));
    held->release();

    frames->removeSpriteFramesFromFile("format3.plist");
    EXPECT_EQ(frames->getFrameCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, AMissingFrameIsNullAndLoggedOncePerName)
{
    ASSERT_TRUE(frames->addSpriteFramesWithFile("fixture.plist"));
    const LogCapture log;
    // No other test here uses these names, so no earlier miss has used up their one log line.
    // Three lookups of two names must then leave two lines.
    EXPECT_EQ(frames->getSpriteFrameByName("absent_once_a.png"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("absent_once_a.png"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("absent_once_b.png"), nullptr);
    ASSERT_EQ(log.entries().size(), 2u) << assets_test::joined(log);
    EXPECT_NE(log.entries()[0].text.find("absent_once_a.png"), std::string::npos);
}

TEST_F(SpriteFrameCacheTest, BrokenAtlasesFailWithOneLine)
{
    assets_test::TempDir dir;
    const std::string png = std::string(ROLVENA_TEST_DATA_DIR) + "/atlas/fixture.png";
    // A good picture for the last step, where fixture.plist names no texture.
    std::filesystem::copy_file(png, dir / "fixture.png");
    // One valid frame, so the atlases built with it fail because of their texture or format and
    // not because of their frames.
    const std::string frameDict =
        "<key>frames</key><dict><key>a.png</key><dict><key>frame</key>"
        "<string>{{0,0},{1,1}}</string></dict></dict>";
    dir.write("not_a_plist.plist", "PNG? no.");
    dir.write("no_frames.plist", "<plist><dict/></plist>");
    dir.write("no_texture.plist", "<plist><dict>" + frameDict +
                                      "<key>metadata</key><dict><key>textureFileName</key>"
                                      "<string>nowhere.png</string></dict></dict></plist>");
    dir.write("garbage.png", "not a picture");
    dir.write("bad_texture.plist", "<plist><dict>" + frameDict +
                                       "<key>metadata</key><dict><key>textureFileName</key>"
                                       "<string>garbage.png</string></dict></dict></plist>");
    // There is no future.png either, yet the single log line has to be about the format, so the
    // format must be refused without a further complaint about the texture.
    dir.write("future.plist",
              "<plist><dict>" + frameDict +
                  "<key>metadata</key><dict><key>format</key><integer>9</integer></dict></dict></plist>");
    useRoot(dir.path.string(), {});

    // The second string is text that the one log line must contain, so that it points to the
    // cause.
    const struct {
        const char* atlas;
        const char* what;
    } cases[] = {
        {"missing.plist", "missing.plist"},  {"not_a_plist.plist", "not_a_plist.plist"}, {"no_frames.plist", "frames"},
        {"no_texture.plist", "nowhere.png"}, {"bad_texture.plist", "garbage.png"},       {"future.plist", "format 9"},
    };
    for (const auto& c : cases) {
        const LogCapture log;
        EXPECT_FALSE(frames->addSpriteFramesWithFile(c.atlas)) << c.atlas;
        EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded(c.atlas)) << c.atlas;
        ASSERT_EQ(log.entries().size(), 1u) << c.atlas << ": " << assets_test::joined(log);
        EXPECT_NE(log.entries()[0].text.find(c.what), std::string::npos) << log.entries()[0].text;
    }
    // A failed load may leave no frames behind, even where the frame dictionary itself was good.
    EXPECT_EQ(frames->getFrameCount(), 0u);

    // Without metadata the texture is the plist's name with .png.
    dir.write("fixture.plist", "<plist><dict>" + frameDict + "</dict></plist>");
    EXPECT_TRUE(frames->addSpriteFramesWithFile("fixture.plist"));
}

// A page that loads its files in stages: the atlas is read at launch, its picture comes later.
// Until it is there the texture has the size the atlas gives and draws nothing, quietly; once it
// is, it decodes as any other, and a picture that comes damaged or of another size says so once.
TEST_F(SpriteFrameCacheTest, APictureStillToComeTakesItsSizeFromTheAtlasAndIsReadWhenThere)
{
    const std::string png = assets_test::readFile(std::string(ROLVENA_TEST_DATA_DIR) + "/atlas/fixture.png");
    // A row with atLaunch set is refused at load; the others load and are then drawn. A picture
    // still to come can only be accepted if the metadata gives a size, because nothing else tells
    // how large the texture will be. The width in refused rows is not checked.
    const struct {
        const char* name;
        const char* size;  // the metadata's, nullptr for none
        int width;         // the texture's until the picture comes
        bool toCome;
        std::string arrives;   // the bytes that come
        const char* atLaunch;  // what the one line at launch says, nullptr for none
        const char* atDraw;    // what the one line at the first draw after it came says
    } cases[] = {
        {"comes whole", "{16,8}", 16, true, png, nullptr, nullptr},
        {"comes damaged", "{16,8}", 16, true, "not a picture", nullptr, "cannot decode"},
        {"comes at another size", "{32,8}", 32, true, png, nullptr, "decoded 16x8 where 32x8 was expected"},
        {"no size to go by", nullptr, 0, true, png, "gives no size", nullptr},
        {"not to come: missing", "{16,8}", 0, false, png, "late.png not found", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frames->removeSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
        assets_test::TempDir dir;
        const std::string size = c.size ? std::string("<key>size</key><string>") + c.size + "</string>" : "";
        dir.write("late.plist",
                  "<plist><dict><key>frames</key><dict><key>a.png</key><dict><key>frame</key>"
                  "<string>{{0,0},{4,4}}</string></dict></dict><key>metadata</key><dict>" +
                      size + "<key>textureFileName</key><string>late.png</string></dict></dict></plist>");
        useRoot(dir.path.string(), {});
        // The picture is announced by its full path and before the load, which is when a missing
        // file is judged to be either late or an error.
        files->setFilesToCome(c.toCome ? std::set<std::string>{dir / "late.png"} : std::set<std::string>{});

        const LogCapture launch;
        const bool loaded = frames->addSpriteFramesWithFile("late.plist");
        if (c.atLaunch) {
            EXPECT_FALSE(loaded);
            ASSERT_EQ(launch.entries().size(), 1u) << assets_test::joined(launch);
            EXPECT_NE(launch.entries()[0].text.find(c.atLaunch), std::string::npos) << launch.entries()[0].text;
            continue;
        }
        ASSERT_TRUE(loaded) << assets_test::joined(launch);
        const engine::Texture2D* texture = frames->getSpriteFrameByName("a.png")->getTexture();
        EXPECT_EQ(texture->getPixelsWide(), c.width);
        // Empty here means "not yet" and not "failed": canProvidePixels() stays true and nothing
        // is logged, so a later draw can try again.
        EXPECT_TRUE(texture->loadPixels().empty());
        EXPECT_TRUE(texture->canProvidePixels());
        EXPECT_TRUE(launch.entries().empty()) << assets_test::joined(launch);

        // The file appears only after the texture exists, so the pixels must come from a read made
        // by loadPixels() itself.
        dir.write("late.png", c.arrives);
        const LogCapture draw;
        const std::size_t pixels = texture->loadPixels().size();
        texture->loadPixels();  // a second draw says nothing more
        // A damaged or wrongly sized picture gives no pixels, and one line after two calls shows
        // that the failure is not reported again. A good one gives 16 x 8 pixels of 4 bytes, 512
        // in all.
        if (c.atDraw) {
            EXPECT_EQ(pixels, 0u);
            ASSERT_EQ(draw.entries().size(), 1u) << assets_test::joined(draw);
            EXPECT_NE(draw.entries()[0].text.find(c.atDraw), std::string::npos) << draw.entries()[0].text;
        } else {
            EXPECT_EQ(pixels, 16u * 8u * 4u);
            EXPECT_TRUE(draw.entries().empty()) << assets_test::joined(draw);
        }
    }
}

TEST_F(SpriteFrameCacheTest, UndrawableFramesAreSkippedTogetherInOneLine)
{
    const LogCapture log;
    // Bad frames do not fail the load: the drawable one is kept and the other two share a single
    // log line.
    ASSERT_TRUE(frames->addSpriteFramesWithFile("broken_frames.plist"));
    EXPECT_EQ(frames->getFrameCount(), 1u);
    EXPECT_NE(frames->getSpriteFrameByName("ok.png"), nullptr);
    ASSERT_EQ(log.entries().size(), 1u) << assets_test::joined(log);
    EXPECT_NE(log.entries()[0].text.find("2 frame(s) skipped"), std::string::npos) << log.entries()[0].text;
}

/// Alpha of the texture pixel at (x, y), y down from the top row.
int alphaAt(const engine::Texture2D& texture, int x, int y)
{
    // Four bytes to a pixel with alpha last, rows from the top. In a texture 16 wide, (5, 2) is
    // pixel 2 * 16 + 5 = 37, and its alpha is byte 37 * 4 + 3 = 151. The caller must pass a point
    // inside the texture, and the pixels must be there to read.
    return texture.loadPixels()[(static_cast<std::size_t>(y) * texture.getPixelsWide() + x) * 4 + 3];
}

/// Trimming leaves no fully transparent row or column at a frame's edges, so every edge of the
/// region the frame covers in the texture (turned when rotated) must hold a visible pixel.
void expectVisibleEdges(const std::string& name, const SpriteFrame& frame)
{
    const engine::Texture2D& texture = *frame.getTexture();
    const Rect& r = frame.getRectInPixels();
    const int x0 = static_cast<int>(r.origin.x);
    const int y0 = static_cast<int>(r.origin.y);
    // A rotated frame lies on its side in the texture, so its height runs across and its width
    // down. A rotated rect {5, 0, 2, 6} covers 6 across and 2 down: columns 5 to 10, rows 0 and 1.
    const int across = static_cast<int>(frame.isRotated() ? r.size.height : r.size.width);
    const int down = static_cast<int>(frame.isRotated() ? r.size.width : r.size.height);
    // Each one collects the highest alpha along its edge, so 0 at the end means that the whole
    // edge is transparent.
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int x = x0; x < x0 + across; ++x) {
        top = std::max(top, alphaAt(texture, x, y0));
        bottom = std::max(bottom, alphaAt(texture, x, y0 + down - 1));
    }
    for (int y = y0; y < y0 + down; ++y) {
        left = std::max(left, alphaAt(texture, x0, y));
        right = std::max(right, alphaAt(texture, x0 + across - 1, y));
    }
    EXPECT_TRUE(top > 0 && bottom > 0 && left > 0 && right > 0)
        << name << (frame.isRotated() ? " (rotated)" : "") << ": edges top " << top << " bottom " << bottom << " left "
        << left << " right " << right;
}

TEST_F(SpriteFrameCacheTest, PackagedAtlasesLoadAndTheirFramesCoverTheirPictures)
{
    const std::filesystem::path images = std::filesystem::path(ROLVENA_RESOURCES_DIR) / "images";
    std::vector<std::string> atlases;
    std::error_code error;
    // With an error code, a missing directory gives an empty walk instead of an exception, and the
    // test is then skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(images, error)) {
        if (entry.path().extension() == ".plist")
            atlases.push_back(std::filesystem::relative(entry.path(), images).string());
    }
    if (atlases.empty()) GTEST_SKIP() << "no atlases in " << images;
    // The atlas names were taken relative to images/, so that directory has to be a search path.
    useRoot(ROLVENA_RESOURCES_DIR, {"images"});

    std::size_t rotated = 0;
    for (const std::string& atlas : atlases) {
        const LogCapture log;
        // Frames left from the atlas before would spoil the count compared below.
        frames->removeSpriteFrames();
        ASSERT_TRUE(frames->addSpriteFramesWithFile(atlas)) << atlas << ": " << assets_test::joined(log);
        EXPECT_TRUE(log.entries().empty()) << atlas << ": " << assets_test::joined(log);
        // Reads the plist again, apart from the cache, so the number of frames it lists can be
        // held against the number cached; a skipped frame would show as a difference.
        const engine::ValueMap root = files->getValueMapFromFile(atlas);
        ASSERT_FALSE(root.empty()) << atlas;
        EXPECT_EQ(frames->getFrameCount(), root.at("frames").asValueMap().size()) << atlas;
        // The page takes a picture's size from here while the picture is still on its way.
        const auto& meta = root.at("metadata").asValueMap();
        // The first frame listed is enough to reach the texture, which the atlas's frames share.
        const engine::Texture2D* texture =
            frames->getSpriteFrameByName(root.at("frames").asValueMap().begin()->first)->getTexture();
        EXPECT_EQ(engine::parseSizeString(meta.at("size").asString()),
                  Size(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh())))
            << atlas;
        for (const auto& entry : root.at("frames").asValueMap()) {
            const SpriteFrame* frame = frames->getSpriteFrameByName(entry.first);
            ASSERT_NE(frame, nullptr) << atlas << " " << entry.first;
            // Counted only for the test report; no check depends on it.
            rotated += frame->isRotated() ? 1 : 0;
            expectVisibleEdges(entry.first, *frame);
        }
    }
    RecordProperty("rotated_frames", static_cast<int>(rotated));
}

}  // namespace
