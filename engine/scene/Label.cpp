#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr const char* kTag = "Label";

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

/// The fonts by the name asked for and pixel size: finding the file walks the search paths on
/// disk, and a label whose text changes every frame (the distance) would do that every frame.
/// The backend keeps the fonts themselves, one for each file.
Font* openFont(const std::string& fontFile, float fontSize)
{
    static std::map<std::pair<std::string, int>, Font*> byName;
    static uint32_t backendGeneration = 0;
    FontBackend* backend = FontBackend::getInstance();
    if (!backend) {
        log(LogPriority::Error, kTag, "no font backend: cannot open %s", fontFile.c_str());
        return nullptr;
    }
    if (backendGeneration != FontBackend::getInstanceGeneration()) {
        byName.clear();
        backendGeneration = FontBackend::getInstanceGeneration();
    }
    const int pixelSize = static_cast<int>(std::lround(fontSize * contentScale()));
    const auto named = std::make_pair(fontFile, pixelSize);
    if (const auto it = byName.find(named); it != byName.end()) return it->second;
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (path.empty() || pixelSize <= 0) {
        log(LogPriority::Error, kTag, "cannot open font %s at size %.1f", fontFile.c_str(), fontSize);
        return nullptr;
    }
    Font* font = backend->open(path, pixelSize);
    if (font) byName[named] = font;
    return font;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

/// Byte offsets where each UTF-8 character of `text` ends, and the characters.
void splitCharacters(const std::string& text, std::vector<std::size_t>& ends, std::vector<uint32_t>& codepoints)
{
    ends.clear();
    codepoints.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : extra == 1 ? lead & 0x1Fu : lead;
        ++at;
        for (int i = 0; i < extra && at < text.size(); ++i, ++at) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[at]) & 0x3Fu);
        }
        ends.push_back(at);
        codepoints.push_back(cp);
    }
}

/// The glyphs that labels draw, each glyph of each font and size rasterised once, white with
/// premultiplied alpha, when a label first needs it. A page is a texture of its own, shared by
/// every label that names no host, or the spare room of a sprite atlas (no frame uses it), so
/// that text draws in one batch with the sprites around it. Glyphs reach the GPU as small region
/// updates; no page keeps pixels. When a page is full, or its GPU copy is lost (with the
/// GL context, or an atlas's copy evicted), it starts again empty and its labels lay out anew.
class GlyphPage {
public:
    struct Glyph {
        int x = 0, y = 0;           // in the texture, top-left
        int width = 0, height = 0;  // the glyph's own picture, as the font renders it alone
        bool inked = false;         // false: nothing to draw (a space)
    };

    /// The page of `host`'s spare room, or the shared page of its own when `host` is null or has
    /// too little room. A host's page lasts while labels hold it.
    static GlyphPage& of(const Texture2D* host)
    {
        if (!host) return own();
        Hosted& hosted = entry(*host);
        return hosted.page ? *hosted.page : own();
    }
    static void hold(const Texture2D* host)
    {
        if (host) ++entry(*host).users;
    }
    static void letGo(const Texture2D* host)
    {
        if (!host) return;
        const auto found = hosts().find(host->getId());
        if (found != hosts().end() && --found->second.users <= 0) hosts().erase(found);
    }

    /// Starts again when the glyphs are gone from the GPU copy, or the fonts changed.
    Texture2D* texture()
    {
        if (!texture_ || texture_->getGpuCopiesLost() != copiesLost_ ||
            fontGeneration_ != FontBackend::getInstanceGeneration()) {
            reset();
        }
        return texture_;
    }
    uint32_t generation() const { return generation_; }

    /// The glyph, rasterised on first use; nullptr when the font has none or it cannot fit.
    const Glyph* glyph(Font* font, uint32_t codepoint)
    {
        const auto key = std::make_pair(font, codepoint);
        if (const auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;
        Glyph glyph;
        std::vector<uint8_t> rgba;
        if (!rasterise(font, codepoint, glyph, rgba)) return nullptr;
        if (glyph.inked && !place(glyph.width, glyph.height, glyph.x, glyph.y)) {
            // Full: start again empty (the labels see the new generation and lay out again).
            reset();
            if (!place(glyph.width, glyph.height, glyph.x, glyph.y)) return nullptr;
        }
        if (glyph.inked) write(glyph.x, glyph.y, glyph.width, glyph.height, std::move(rgba));
        return &glyphs_.emplace(key, glyph).first->second;
    }

private:
    static constexpr int kOwnSide = 512;
    static constexpr int kLeastRoom = 64;
    // Clear pixels between glyphs: filtering at a glyph's edge reads no other glyph.
    static constexpr int kGap = 2;

    struct Hosted {
        int users = 0;
        std::unique_ptr<GlyphPage> page;  // null: too little room, the labels use the shared page
    };
    static std::map<uint32_t, Hosted>& hosts()
    {
        // Never destroyed: labels let go of their pages as late as the director's own teardown.
        static auto* byTextureId = new std::map<uint32_t, Hosted>();  // ids are never reused
        return *byTextureId;
    }
    static Hosted& entry(const Texture2D& host)
    {
        const auto [found, added] = hosts().try_emplace(host.getId());
        if (added) {
            const PixelRect room = SpriteFrameCache::getInstance()->getSpareRoom(&host);
            if (room.width >= kLeastRoom && room.height >= kLeastRoom) {
                found->second.page.reset(new GlyphPage(const_cast<Texture2D*>(&host), room));
            }
        }
        return found->second;
    }
    static GlyphPage& own()
    {
        static GlyphPage page(nullptr, {});
        return page;
    }

    GlyphPage(Texture2D* host, PixelRect room) : host_(host), room_(room) {}

    void reset()
    {
        if (host_) {
            // Clear what glyphs of before left in the atlas's copy: this page's, or an earlier
            // page's when this one is new. A copy read from the file again has none.
            const bool copyHeld =
                host_->backendHandle != 0 || !host_->getPixels().empty() || !host_->getPendingRegions().empty();
            const bool sameCopy = texture_ && host_->getGpuCopiesLost() == copiesLost_;
            const bool clear = copyHeld && (sameCopy ? written_ : !texture_);
            texture_ = host_;
            if (clear) {
                write(room_.x, room_.y, room_.width, room_.height,
                      std::vector<uint8_t>(static_cast<std::size_t>(room_.width) * room_.height * 4, 0));
            }
        } else {
            if (texture_) texture_->release();
            texture_ = Texture2D::createWithPremultipliedPixels(
                kOwnSide, kOwnSide, std::vector<uint8_t>(static_cast<std::size_t>(kOwnSide) * kOwnSide * 4, 0),
                "glyph atlas");
            texture_->retain();
            texture_->setDropPixelsAfterUpload(true);
            room_ = {0, 0, kOwnSide, kOwnSide};
        }
        copiesLost_ = texture_->getGpuCopiesLost();
        written_ = false;
        glyphs_.clear();
        fontGeneration_ = FontBackend::getInstanceGeneration();
        shelfX_ = room_.x + kGap;
        shelfY_ = room_.y + kGap;
        shelfHeight_ = 0;
        ++gGenerations;
        generation_ = gGenerations;
    }

    void write(int x, int y, int width, int height, std::vector<uint8_t> rgba)
    {
        texture_->updateRegion({x, y, width, height, std::move(rgba)});
        written_ = true;
    }

    /// White, premultiplied: every channel is the coverage.
    static bool rasterise(Font* font, uint32_t codepoint, Glyph& glyph, std::vector<uint8_t>& rgba)
    {
        GlyphBitmap bitmap;
        if (!font->rasterise(codepoint, bitmap)) return false;
        glyph.width = bitmap.width;
        glyph.height = bitmap.height;
        rgba.assign(bitmap.coverage.size() * 4, 0);
        for (std::size_t i = 0; i < bitmap.coverage.size(); ++i) {
            std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i) * 4, 4, bitmap.coverage[i]);
            glyph.inked = glyph.inked || bitmap.coverage[i] != 0;
        }
        return true;
    }

    /// Shelves, left to right, top to bottom, in the room.
    bool place(int width, int height, int& x, int& y)
    {
        const int right = room_.x + room_.width, bottom = room_.y + room_.height;
        if (width + 2 * kGap > room_.width || height + 2 * kGap > room_.height) return false;
        if (shelfX_ + width + kGap > right) {
            shelfX_ = room_.x + kGap;
            shelfY_ += shelfHeight_ + kGap;
            shelfHeight_ = 0;
        }
        if (shelfY_ + height + kGap > bottom) return false;
        x = shelfX_;
        y = shelfY_;
        shelfX_ += width + kGap;
        shelfHeight_ = std::max(shelfHeight_, height);
        return true;
    }

    static inline uint32_t gGenerations = 0;  // unique across pages: a label moving page lays out anew

    Texture2D* host_ = nullptr;     // kept alive by the labels that hold the page
    Texture2D* texture_ = nullptr;  // the host, or a texture of its own (retained)
    PixelRect room_;
    std::map<std::pair<Font*, uint32_t>, Glyph> glyphs_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    uint32_t generation_ = 0;
    uint32_t copiesLost_ = 0;
    bool written_ = false;         // regions written since the page was last clear
    uint32_t fontGeneration_ = 0;  // the glyphs are of the fonts of this backend
};
}  // namespace

Label::Label() = default;

Label::~Label()
{
    setGlyphHost(nullptr);
}

void Label::setGlyphHost(Texture2D* atlas)
{
    if (atlas == glyphHost_) return;
    if (atlas) atlas->retain();
    GlyphPage::hold(atlas);
    GlyphPage::letGo(glyphHost_);
    if (glyphHost_) glyphHost_->release();
    glyphHost_ = atlas;
    glyphsDirty_ = true;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return createAutoreleasedWith<Label>(&Label::initWithTTF, TTFConfig{fontFile, fontSize}, text, dimensions,
                                         hAlignment, vAlignment);
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment)
{
    return createWithTTF(text, config.fontFilePath, config.fontSize, Size::ZERO, hAlignment, TextVAlignment::TOP);
}

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                        TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (!Node::init() || !openFont(config.fontFilePath, config.fontSize)) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    config_ = config;
    text_ = text;
    dimensions_ = dimensions;
    hAlignment_ = hAlignment;
    vAlignment_ = vAlignment;
    relayout();
    return true;
}

void Label::setString(const std::string& text)
{
    if (text == text_) return;
    text_ = text;
    relayout();
}

bool Label::setTTFConfig(const TTFConfig& config)
{
    TTFConfig next = config;
    if (next.fontFilePath.empty()) next.fontFilePath = config_.fontFilePath;
    if (!openFont(next.fontFilePath, next.fontSize)) return false;
    config_ = next;
    relayout();
    return true;
}

void Label::setTextColor(const Color4B& color)
{
    textColor_ = color;
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v)
{
    hAlignment_ = h;
    vAlignment_ = v;
    glyphsDirty_ = true;
}

void Label::setHorizontalAlignment(TextHAlignment h)
{
    setAlignment(h, vAlignment_);
}

void Label::setVerticalAlignment(TextVAlignment v)
{
    setAlignment(hAlignment_, v);
}

void Label::setDimensions(float width, float height)
{
    dimensions_ = Size(width, height);
    relayout();
}

void Label::relayout()
{
    Font* font = openFont(config_.fontFilePath, config_.fontSize);
    Size pixels;
    if (font && !text_.empty()) {
        const std::vector<std::string> lines = splitLines(text_);
        int widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, font->measureWidth(line));
        pixels = Size(static_cast<float>(widest), static_cast<float>(font->getLineHeight() * lines.size()));
    }
    textSizeInPoints_ = pixels / contentScale();
    setContentSize(Size(dimensions_.width > 0.0f ? dimensions_.width : textSizeInPoints_.width,
                        dimensions_.height > 0.0f ? dimensions_.height : textSizeInPoints_.height));
    glyphsDirty_ = true;
}

void Label::layoutGlyphs()
{
    // A second go when the atlas filled up and started again meanwhile; text that does not fit
    // an empty atlas is not drawn.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (layoutGlyphsOnce()) return;
    }
    glyphs_.clear();
}

bool Label::layoutGlyphsOnce()
{
    glyphsDirty_ = false;
    glyphs_.clear();
    GlyphPage& atlas = GlyphPage::of(glyphHost_);
    atlas.texture();  // a lost page starts again before the generation is read
    atlasGeneration_ = atlas.generation();
    Font* font = openFont(config_.fontFilePath, config_.fontSize);
    const float scale = contentScale();
    const int boxW = static_cast<int>(std::ceil(contentSize_.width * scale));
    const int boxH = static_cast<int>(std::ceil(contentSize_.height * scale));
    boxPixels_ = Size(static_cast<float>(boxW), static_cast<float>(boxH));
    if (!font || text_.empty() || boxW <= 0 || boxH <= 0) return true;
    const std::vector<std::string> lines = splitLines(text_);
    const int lineHeight = font->getLineHeight();
    const int textH = lineHeight * static_cast<int>(lines.size());
    int top = 0;
    if (vAlignment_ == TextVAlignment::CENTER) top = (boxH - textH) / 2;
    if (vAlignment_ == TextVAlignment::BOTTOM) top = boxH - textH;
    std::vector<std::size_t> ends;
    std::vector<uint32_t> codepoints;
    for (const std::string& line : lines) {
        const int width = font->measureWidth(line);
        int left = 0;
        if (hAlignment_ == TextHAlignment::CENTER) left = (boxW - width) / 2;
        if (hAlignment_ == TextHAlignment::RIGHT) left = boxW - width;
        splitCharacters(line, ends, codepoints);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < codepoints.size(); begin = ends[i], ++i) {
            const GlyphPage::Glyph* glyph = atlas.glyph(font, codepoints[i]);
            if (atlas.generation() != atlasGeneration_) return false;  // the atlas started again
            if (!glyph || !glyph->inked) continue;
            // Where the font puts the glyph's picture when it renders the whole line: the width
            // of the line up to it minus its own, with the font's kerning and shaping included.
            const int x = left + font->measureWidth(line.substr(0, ends[i])) -
                          font->measureWidth(line.substr(begin, ends[i] - begin));
            // Cut to the box, as the text always was.
            const int x0 = std::max(x, 0), y0 = std::max(top, 0);
            const int x1 = std::min(x + glyph->width, boxW), y1 = std::min(top + glyph->height, boxH);
            if (x0 >= x1 || y0 >= y1) continue;
            glyphs_.push_back({x0, y0, x1 - x0, y1 - y0, glyph->x + (x0 - x), glyph->y + (y0 - top)});
        }
        top += lineHeight;
    }
    return true;
}

void Label::draw(Renderer* renderer, const Mat4& transform)
{
    if (text_.empty() || displayedOpacity_ == 0 || !renderer->wantsPixels()) return;
    GlyphPage& page = GlyphPage::of(glyphHost_);
    Texture2D* atlas = page.texture();
    if (glyphsDirty_ || atlasGeneration_ != page.generation()) layoutGlyphs();
    if (glyphs_.empty()) return;

    const float scale = contentScale();
    const unsigned alpha = textColor_.a * displayedOpacity_ / 255;
    const Color4B color(static_cast<uint8_t>(textColor_.r * displayedColor_.r / 255 * alpha / 255),
                        static_cast<uint8_t>(textColor_.g * displayedColor_.g / 255 * alpha / 255),
                        static_cast<uint8_t>(textColor_.b * displayedColor_.b / 255 * alpha / 255),
                        static_cast<uint8_t>(alpha));
    const float texW = static_cast<float>(atlas->getPixelsWide());
    const float texH = static_cast<float>(atlas->getPixelsHigh());
    for (const PlacedGlyph& g : glyphs_) {
        // Box pixels run down from its top-left corner; the node's y runs up from its bottom.
        const float left = static_cast<float>(g.x) / scale;
        const float right = static_cast<float>(g.x + g.width) / scale;
        const float top = (boxPixels_.height - static_cast<float>(g.y)) / scale;
        const float bottom = (boxPixels_.height - static_cast<float>(g.y + g.height)) / scale;
        const float u0 = static_cast<float>(g.atlasX) / texW, u1 = static_cast<float>(g.atlasX + g.width) / texW;
        const float v0 = static_cast<float>(g.atlasY) / texH, v1 = static_cast<float>(g.atlasY + g.height) / texH;
        const Vec2 corners[4] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
        const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
        renderer->addQuad(atlas, program_, BlendFunc::ALPHA_PREMULTIPLIED, transform, corners, color, uv);
    }
}

}  // namespace engine
