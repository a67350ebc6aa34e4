#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/scene/Node.h"

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;  // points
};

/// A line (or lines, split at '\n') of UTF-8 text in a TrueType font. Its content size is measured
/// with the real font in every build, so layouts that depend on label sizes are the same headless.
/// The text is drawn glyph by glyph from a glyph page that labels share (glyphs are rasterised
/// when first needed, and only when a drawing backend needs pixels), so labels batch with each
/// other; the glyphs sit where the font puts them when it renders the whole line. The fonts come
/// from the FontBackend the app set.
class Label : public Node {
public:
    /// nullptr (one log line naming the file) when the font cannot be opened.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT);

    bool initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    /// Keeps the font file; false when the font cannot be opened at that size.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return config_; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h);
    void setVerticalAlignment(TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return hAlignment_; }
    TextVAlignment getVerticalAlignment() const { return vAlignment_; }
    /// Fixed box size (zero: the box fits the text).
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return dimensions_; }

    void draw(Renderer* renderer, const Mat4& transform) override;

private:
    Label();
    friend struct AutoreleasedAccess;
    void relayout();
    void layoutGlyphs();
    bool layoutGlyphsOnce();  // false when the atlas started again meanwhile

    /// A glyph's picture in the label's box (pixels, y down) and where it is in the atlas.
    struct PlacedGlyph {
        int x, y, width, height;
        int atlasX, atlasY;
    };

    std::string text_;
    TTFConfig config_;
    Color4B textColor_;
    TextHAlignment hAlignment_ = TextHAlignment::LEFT;
    TextVAlignment vAlignment_ = TextVAlignment::TOP;
    Size dimensions_;
    Size textSizeInPoints_;
    std::vector<PlacedGlyph> glyphs_;
    Size boxPixels_;
    uint32_t atlasGeneration_ = 0;
    bool glyphsDirty_ = true;
};

}  // namespace engine
