/*
 * Turns UTF-8 text into textured quads cut from a glyph atlas that labels share. Changes to the
 * text, font or box size go through relayout, which measures at once and sets the content size, so
 * sizes are right before anything is drawn. Placing the glyphs waits for draw, which redoes it
 * when glyphsDirty_ is set or when the atlas generation differs from the one the glyphs were
 * placed with. Layout works in whole pixels with y down; draw converts to points with y up.
 */
#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/base/ContentScale.h"
#include "engine/base/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GlyphPage.h"

namespace engine {

namespace {
constexpr const char* kTag = "Label";

float contentScale()
{
    return getContentScaleFactor();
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
    // The cached pointers belong to one backend, so a new generation empties the map before a
    // lookup could return a font of the former one.
    if (backendGeneration != FontBackend::getInstanceGeneration()) {
        byName.clear();
        backendGeneration = FontBackend::getInstanceGeneration();
    }
    // Fonts are opened in whole pixels: 12.3 points at scale 2 give 24.6, rounded to 25. Sizes
    // that round alike share one entry.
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

// Empty lines are kept so that they take up height: "a\n\nb" gives three lines, and a trailing
// '\n' adds an empty one.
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
        // The lead byte tells how many bytes follow. For C3 A9, extra is 1 and cp starts as 3; the
        // loop makes it 3 * 64 + 0x29 = 233, and the character ends at offset 2.
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : extra == 1 ? lead & 0x1Fu : lead;
        ++at;
        // The size check keeps a sequence cut short by the end of the text from being read past
        // it.
        for (int i = 0; i < extra && at < text.size(); ++i, ++at) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[at]) & 0x3Fu);
        }
        ends.push_back(at);
        codepoints.push_back(cp);
    }
}
}  // namespace

Label::Label() = default;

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
    // Opening the font here makes creation fail early; relayout then finds the same font in
    // openFont's map.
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
    // The new font is tried before config_ changes, so a failure leaves the label as it was.
    if (!openFont(next.fontFilePath, next.fontSize)) return false;
    config_ = next;
    relayout();
    return true;
}

void Label::setTextColor(const Color4B& color)
{
    // Colour is applied to the quads in draw, so neither measuring nor placing has to be repeated.
    textColor_ = color;
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v)
{
    hAlignment_ = h;
    vAlignment_ = v;
    // Alignment moves glyphs inside the box but does not change its size, so no measuring is
    // needed.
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

// Measures in pixels and stores points. With a widest line of 101 pixels and two lines of 30 at
// scale 2, the text is 50.5 by 30 points. A positive width or height in dimensions_ replaces the
// measured one, each on its own.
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
    // Cleared first, so that every return below counts as a finished pass; layoutGlyphs repeats
    // the pass only on false.
    glyphsDirty_ = false;
    glyphs_.clear();
    GlyphPage& atlas = GlyphPage::shared();
    atlas.texture();  // a lost page starts again before the generation is read
    atlasGeneration_ = atlas.generation();
    Font* font = openFont(config_.fontFilePath, config_.fontSize);
    const float scale = contentScale();
    // Rounded up so that a fractional box does not lose its last pixel row or column: 33.3 points
    // at scale 1.5 are 49.95 pixels, giving 50.
    const int boxW = static_cast<int>(std::ceil(contentSize_.width * scale));
    const int boxH = static_cast<int>(std::ceil(contentSize_.height * scale));
    boxPixels_ = Size(static_cast<float>(boxW), static_cast<float>(boxH));
    if (!font || text_.empty() || boxW <= 0 || boxH <= 0) return true;
    const std::vector<std::string> lines = splitLines(text_);
    const int lineHeight = font->getLineHeight();
    const int textH = lineHeight * static_cast<int>(lines.size());
    int top = 0;
    // A box of 100 pixels with 60 of text starts at 20. Text taller than the box gives a negative
    // top, and the overflow is cut off below.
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
        // The step sets begin to the end of the character just handled before i moves on, also
        // after a continue.
        for (std::size_t i = 0; i < codepoints.size(); begin = ends[i], ++i) {
            const GlyphPage::Glyph* glyph = atlas.glyph(font, codepoints[i]);
            // Glyphs already placed point at atlas positions from before the restart, so the whole
            // pass has to be repeated.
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
            // What is cut off on the left or top also shifts the atlas position: a glyph 10 wide
            // at x = -3 is stored at 0 with width 7 and atlasX moved by 3.
            glyphs_.push_back({x0, y0, x1 - x0, y1 - y0, glyph->x + (x0 - x), glyph->y + (y0 - top)});
        }
        top += lineHeight;
    }
    return true;
}

void Label::draw(Renderer* renderer, const Mat4& transform)
{
    if (text_.empty() || displayedOpacity_ == 0 || !renderer->wantsPixels()) return;
    GlyphPage& page = GlyphPage::shared();
    // texture() comes before the generation check because a lost page starts again inside it, and
    // the check must see the new generation.
    Texture2D* atlas = page.texture();
    if (glyphsDirty_ || atlasGeneration_ != page.generation()) layoutGlyphs();
    if (glyphs_.empty()) return;

    const float scale = contentScale();
    // Colours are premultiplied, as the blend function expects. With red 200, displayed red 128
    // and alpha 128, 200 * 128 / 255 is 100, and 100 * 128 / 255 gives 50.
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
        // Uses the rounded box height the glyphs were placed in. In a box 60 pixels high at scale
        // 2, a glyph at y = 0 has its top at 30 points.
        const float top = (boxPixels_.height - static_cast<float>(g.y)) / scale;
        const float bottom = (boxPixels_.height - static_cast<float>(g.y + g.height)) / scale;
        const float u0 = static_cast<float>(g.atlasX) / texW, u1 = static_cast<float>(g.atlasX + g.width) / texW;
        const float v0 = static_cast<float>(g.atlasY) / texH, v1 = static_cast<float>(g.atlasY + g.height) / texH;
        const Vec2 corners[4] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
        // Same corner order as above. The atlas y runs down like the box's, so the bottom corners
        // take v1, the larger value.
        const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
        renderer->addQuad(atlas, program_, BlendFunc::ALPHA_PREMULTIPLIED, transform, corners, color, uv);
    }
}

}  // namespace engine
