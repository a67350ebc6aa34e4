// The packaged resources against the game code: every file and sprite frame that a string literal
// in Classes/ names is there and loads, the atlases are sound (frames inside their textures, apart,
// with edges that filter cleanly), every sound decodes and the main font draws the game's texts.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppConstants.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/Image.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/audio/backends/sdl_mixer/SdlMixerAudioEngine.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

/// Frame names the code puts together from a prefix and a number: each family's pattern, the
/// numbers it takes, and the literal that shows the code still builds it.
struct FrameFamily {
    std::string pattern;  // with one %d
    int first;
    int last;
    std::string evidence;
};
const std::vector<FrameFamily> kFrameFamilies = {
    {"main_player_%d.png", 1, 8, "main_player_"},              // the pedalling cycle
    {"main_effect_smoke_%d.png", 1, 6, "main_effect_smoke_"},  // the crash
    {"main_road_%d.png", 1, 30, "main_road_"},                 // road pieces, easy to hard
    {"main_back_%d_1.png", 1, 3, "main_back_"},                // backgrounds of the three sets
    {"main_back_%d_2.png", 1, 3, "main_back_%d_2.png"},        // far bands
    {"main_back_%d_3.png", 1, 3, "main_back_%d_3.png"},        // near bands
};
/// Pictures loaded as files of their own rather than as frames.
const std::set<std::string> kStandalonePictures = {"title_btn_moreapps.png"};
/// Names the game writes, never reads.
const std::set<std::string> kWrittenFiles = {"result.png"};
/// Every text the game draws in its main font (numbers are drawn with these digits).
const std::vector<std::string> kDrawnTexts = {"今回の結果", "BEST", "best", "0123456789m"};
/// What ShaderFunction binds and samples.
const std::vector<std::string> kGrayVertexNames = {"a_position", "a_color", "a_texCoord"};

std::string expand(const std::string& pattern, int n)
{
    const std::size_t at = pattern.find("%d");
    return pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

/// The string literals of one C++ source, comments and character literals skipped.
void collectLiterals(const std::string& code, std::set<std::string>& out)
{
    std::size_t i = 0;
    const std::size_t n = code.size();
    while (i < n) {
        const char c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            i = code.find('\n', i);
            if (i == std::string::npos) return;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            i = code.find("*/", i + 2);
            if (i == std::string::npos) return;
            i += 2;
        } else if (c == 'R' && i + 1 < n && code[i + 1] == '"') {
            const std::size_t open = code.find('(', i + 2);
            if (open == std::string::npos) return;
            const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = code.find(close, open);
            if (end == std::string::npos) return;
            out.insert(code.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == '"' || c == '\'') {
            std::string text;
            ++i;
            while (i < n && code[i] != c) {
                if (code[i] == '\\' && i + 1 < n) ++i;
                text += code[i++];
            }
            ++i;
            if (c == '"') out.insert(text);
        } else {
            ++i;
        }
    }
}

/// Every string literal in the game's sources.
std::set<std::string> gameLiterals()
{
    std::set<std::string> literals;
    const fs::path classes = fs::path(ROLVENA_RESOURCES_DIR).parent_path() / "Classes";
    for (const auto& entry : fs::recursive_directory_iterator(classes)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream code;
        code << in.rdbuf();
        collectLiterals(code.str(), literals);
    }
    return literals;
}

std::vector<std::string> literalsEndingWith(const std::set<std::string>& literals, const std::string& tail)
{
    std::vector<std::string> out;
    for (const std::string& text : literals) {
        if (endsWith(text, tail)) out.push_back(text);
    }
    return out;
}

/// A frame's footprint in its texture, in pixels (x right, y down).
struct Footprint {
    int x0, y0, x1, y1;  // x1, y1 past the end
    bool overlaps(const Footprint& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Footprint grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

Footprint footprintOf(const engine::SpriteFrame& frame)
{
    const engine::Rect& r = frame.getRectInPixels();
    const int w = static_cast<int>(frame.isRotated() ? r.size.height : r.size.width);
    const int h = static_cast<int>(frame.isRotated() ? r.size.width : r.size.height);
    const int x = static_cast<int>(r.origin.x), y = static_cast<int>(r.origin.y);
    return {x, y, x + w, y + h};
}

/// Sides of a picture or of a footprint: left, top, right, bottom.
enum Side { kLeft, kTop, kRight, kBottom };
const char* const kSideNames[] = {"left", "top", "right", "bottom"};

/// Which sides of the picture were trimmed away, turned into the texture's sides: a rotated
/// frame lies turned clockwise (its left side on top, its top on the right, and so on).
std::array<bool, 4> trimmedTextureSides(const engine::SpriteFrame& frame)
{
    const engine::Size trimmed = frame.getRectInPixels().size;
    const engine::Size full = frame.getOriginalSizeInPixels();
    const engine::Vec2 offset = frame.getOffsetInPixels();
    const float left = (full.width - trimmed.width) * 0.5f + offset.x;
    const float top = (full.height - trimmed.height) * 0.5f - offset.y;
    const std::array<bool, 4> picture = {left > 0.5f, top > 0.5f, left + trimmed.width < full.width - 0.5f,
                                         top + trimmed.height < full.height - 0.5f};
    if (!frame.isRotated()) return picture;
    return {picture[kBottom], picture[kLeft], picture[kTop], picture[kRight]};
}

class ResourcesTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        literals_ = gameLiterals();
        for (const std::string& name : literalsEndingWith(literals_, ".plist")) {
            const engine::ValueMap content = engine::FileUtils::getInstance()->getValueMapFromFile(name);
            plists_[name] = content;
            if (content.count("frames") == 0) continue;
            atlases_.push_back(name);
            loaded_[name] = engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name);
        }
    }

    /// The frames of every atlas, by atlas.
    std::map<std::string, std::vector<std::pair<std::string, engine::SpriteFrame*>>> framesByAtlas() const
    {
        std::map<std::string, std::vector<std::pair<std::string, engine::SpriteFrame*>>> out;
        for (const std::string& atlas : atlases_) {
            for (const auto& [name, value] : plists_.at(atlas).at("frames").asValueMap()) {
                out[atlas].emplace_back(name, engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
            }
        }
        return out;
    }

    std::set<std::string> literals_;
    std::map<std::string, engine::ValueMap> plists_;
    std::vector<std::string> atlases_;
    std::map<std::string, bool> loaded_;
};

TEST_F(ResourcesTest, EveryPropertyListTheGameNamesLoads)
{
    ASSERT_FALSE(plists_.empty()) << "no .plist literal found under Classes/";
    for (const auto& [name, content] : plists_) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(content.empty()) << "missing or unreadable";
        if (content.count("frames")) {
            EXPECT_TRUE(loaded_.at(name)) << "the atlas or its texture does not load";
            EXPECT_FALSE(content.at("frames").asValueMap().empty());
        } else if (content.count("bodies")) {
            EXPECT_FALSE(content.at("bodies").asValueMap().empty()) << "a shape file without bodies";
        } else {
            EXPECT_TRUE(content.count("maxParticles")) << "neither an atlas, a shape file nor a particle definition";
        }
    }
    // The atlases start-up loads, the screens' own and the overlay's.
    for (const char* atlas :
         {"main_gameimage_1.plist", "main_gameimage_load_3.plist", "help_gameimage.plist", "title_gameimage.plist",
          "ending_gameimage_new.plist", "loading/main_gameimage_loading.plist"}) {
        EXPECT_TRUE(loaded_.count(atlas)) << atlas << " was not found among the game's literals";
    }
}

TEST_F(ResourcesTest, EveryFrameNameInTheCodeIsInAnAtlas)
{
    auto* frames = engine::SpriteFrameCache::getInstance();
    std::set<std::string> textureKeys;
    for (const auto& [atlas, list] : framesByAtlas()) {
        for (const auto& entry : list) {
            if (entry.second) textureKeys.insert(entry.second->getTexture()->getKey());
        }
    }
    for (const std::string& name : literalsEndingWith(literals_, ".png")) {
        SCOPED_TRACE(name);
        if (name.find('%') != std::string::npos) {
            const bool known = std::any_of(kFrameFamilies.begin(), kFrameFamilies.end(),
                                           [&](const FrameFamily& f) { return f.pattern == name; });
            EXPECT_TRUE(known) << "a frame name pattern this test does not expand: add it to kFrameFamilies";
        } else if (name.front() == '_' || name.front() == '.') {
            // The tail of a name put together in code ("main_back_" + set + "_1.png").
            const bool known = std::any_of(kFrameFamilies.begin(), kFrameFamilies.end(),
                                           [&](const FrameFamily& f) { return endsWith(f.pattern, "%d" + name); });
            EXPECT_TRUE(known) << "the tail of a built frame name that no family in kFrameFamilies ends with";
        } else if (kWrittenFiles.count(name) || textureKeys.count(name)) {
            continue;
        } else if (kStandalonePictures.count(name)) {
            EXPECT_NE(engine::TextureCache::getInstance()->addImage(name), nullptr) << "the picture does not load";
        } else {
            EXPECT_NE(frames->getSpriteFrameByName(name), nullptr) << "no atlas has this frame";
        }
    }
    // The scan reaches the play screen, the menus and the result screen.
    for (const char* anchor : {"main_frame_score.png", "title_title.png", "new/ending_detailback.png"}) {
        EXPECT_TRUE(literals_.count(anchor)) << anchor << " was not among the scanned literals";
    }
    for (const FrameFamily& family : kFrameFamilies) {
        EXPECT_TRUE(literals_.count(family.evidence))
            << family.pattern << ": the code no longer names \"" << family.evidence << "\"; update kFrameFamilies";
        for (int n = family.first; n <= family.last; ++n) {
            EXPECT_NE(frames->getSpriteFrameByName(expand(family.pattern, n)), nullptr) << expand(family.pattern, n);
        }
    }
}

TEST_F(ResourcesTest, FramesLieInsideTheirTexturesApartFromEachOther)
{
    for (const auto& [atlas, list] : framesByAtlas()) {
        SCOPED_TRACE(atlas);
        std::vector<std::pair<std::string, Footprint>> placed;
        for (const auto& [name, frame] : list) {
            ASSERT_NE(frame, nullptr) << name;
            const engine::Texture2D* texture = frame->getTexture();
            // With its ring of repeated edge pixels, which linear filtering reads.
            const Footprint ring = footprintOf(*frame).grown(1);
            EXPECT_TRUE(ring.x0 >= 0 && ring.y0 >= 0 && ring.x1 <= texture->getPixelsWide() &&
                        ring.y1 <= texture->getPixelsHigh())
                << name << " reaches out of its " << texture->getPixelsWide() << " x " << texture->getPixelsHigh()
                << " texture";
            for (const auto& [other, otherRing] : placed) {
                EXPECT_FALSE(ring.overlaps(otherRing)) << name << " overlaps " << other;
            }
            placed.emplace_back(name, ring);
        }
    }
}

// Magnified sprites (a 720-pixel-wide window shows 2.25 pixels per point) and strips moved by
// fractions of a pixel sample half a texel past their frame's edge. There the texture must hold
// what the picture had: nothing where it was trimmed, its own edge where it went on to its border.
TEST_F(ResourcesTest, FrameEdgesFilterIntoWhatThePictureHad)
{
    for (const auto& [atlas, list] : framesByAtlas()) {
        for (const auto& [name, frame] : list) {
            ASSERT_NE(frame, nullptr) << name;
            const engine::Texture2D& texture = *frame->getTexture();
            const std::vector<uint8_t>& pixels = texture.loadPixels();
            const int wide = texture.getPixelsWide();
            auto pixel = [&](int x, int y) { return &pixels[(static_cast<std::size_t>(y) * wide + x) * 4]; };
            const Footprint f = footprintOf(*frame);
            const std::array<bool, 4> trimmed = trimmedTextureSides(*frame);
            for (int side = kLeft; side <= kBottom; ++side) {
                const bool vertical = side == kLeft || side == kRight;
                const int length = vertical ? f.y1 - f.y0 : f.x1 - f.x0;
                int wrong = 0;
                for (int k = 0; k < length; ++k) {
                    int ex = 0, ey = 0, rx = 0, ry = 0;  // edge pixel, ring pixel beside it
                    if (vertical) {
                        ey = ry = f.y0 + k;
                        ex = side == kLeft ? f.x0 : f.x1 - 1;
                        rx = side == kLeft ? f.x0 - 1 : f.x1;
                    } else {
                        ex = rx = f.x0 + k;
                        ey = side == kTop ? f.y0 : f.y1 - 1;
                        ry = side == kTop ? f.y0 - 1 : f.y1;
                    }
                    const uint8_t* ring = pixel(rx, ry);
                    const bool ok = trimmed[side] ? ring[3] == 0 : std::equal(ring, ring + 4, pixel(ex, ey));
                    if (!ok) ++wrong;
                }
                EXPECT_EQ(wrong, 0) << atlas << " " << name << ": " << wrong << " of " << length
                                    << " pixels beside its " << kSideNames[side] << " edge in the texture should be "
                                    << (trimmed[side] ? "clear" : "copies of the edge");
            }
        }
    }
}

TEST_F(ResourcesTest, EverySoundTheGameNamesDecodes)
{
    // SDL's dummy driver mixes into nothing: the files are decoded for real without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<engine::SdlMixerAudioEngine> mixer(engine::SdlMixerAudioEngine::create());
    ASSERT_NE(mixer, nullptr);
    const std::vector<std::string> sounds = literalsEndingWith(literals_, ".mp3");
    EXPECT_GE(sounds.size(), 7u) << "three music loops and four effects expected";
    for (const std::string& name : sounds) {
        SCOPED_TRACE(name);
        EXPECT_NE(mixer->playEffect(name, false, 1.0f, 0.0f, 0.0f), 0u) << "does not decode as a whole";
        mixer->stopAllEffects();
        mixer->playBackgroundMusic(name, false);
        EXPECT_TRUE(mixer->isBackgroundMusicPlaying()) << "does not stream as music";
        mixer->stopBackgroundMusic(true);
    }
}

TEST_F(ResourcesTest, MainFontDrawsEveryTextTheGameShows)
{
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(kMainFontPath);
    ASSERT_FALSE(path.empty()) << kMainFontPath << " is not in the search paths";
    ASSERT_EQ(TTF_WasInit() ? 0 : TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont(path.c_str(), 20);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    for (const std::string& text : kDrawnTexts) {
        // A font without a glyph draws an empty box and says nothing: ask for each character.
        std::size_t i = 0;
        while (i < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
            for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, code)) << "no glyph for U+" << std::hex << code << " of " << text;
            i += static_cast<std::size_t>(length);
        }
        engine::Label* label = engine::Label::createWithTTF(text, kMainFontPath, 20.0f);
        ASSERT_NE(label, nullptr) << text;
        EXPECT_GT(label->getContentSize().width, 0.0f) << text;
    }
    TTF_CloseFont(font);
}

TEST_F(ResourcesTest, GrayShaderSourcesLoadWithTheAttributesTheGameBinds)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::GLProgram* program = engine::GLProgram::createWithSources(files->getStringFromFile("gray.vsh"),
                                                                      files->getStringFromFile("gray.fsh"));
    ASSERT_NE(program, nullptr);
    for (const std::string& name : kGrayVertexNames) {
        const std::regex declared("attribute\\s+\\w+\\s+" + name + "\\s*;");
        EXPECT_TRUE(std::regex_search(program->getVertexSource(), declared)) << name << " is not declared";
    }
    EXPECT_NE(program->getFragmentSource().find("uniform sampler2D u_texture"), std::string::npos);
    EXPECT_NE(program->getFragmentSource().find("void main"), std::string::npos);
}

TEST_F(ResourcesTest, EndingParticlesLoadWithTheirTexture)
{
    engine::ParticleSystem* particles = engine::ParticleSystem::create("ending_particle.plist");
    ASSERT_NE(particles, nullptr);
    EXPECT_GT(particles->getTotalParticles(), 0);
}

}  // namespace

// A page whose browser decodes the pictures reads where they are opaque from the files: what each
// says is what its decoded pixels show.
TEST(PictureOpacityTest, EveryPictureSaysWhereItIsOpaque)
{
    int pictures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ROLVENA_RESOURCES_DIR)) {
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        const std::string path = entry.path().string();
        engine::Image image;
        ASSERT_TRUE(image.loadFromFile(path)) << path;
        engine::Texture2D::Opacity said;
        ASSERT_TRUE(engine::Image::readOpacity(path, image.width, image.height, said)) << path << " says nothing";
        EXPECT_TRUE(said == engine::Texture2D::Opacity::of(image.width, image.height, image.rgba)) << path;
    }
    EXPECT_GT(pictures, 0) << "no pictures under " << ROLVENA_RESOURCES_DIR;
}
