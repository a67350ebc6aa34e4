#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace engine {

class Font;
class Texture2D;

/// The glyphs that labels draw, each glyph of each font and size rasterised once, white with
/// premultiplied alpha, when a label first needs it, into one texture that every label shares:
/// labels batch with each other. Glyphs reach the GPU as small region updates; the page keeps no
/// pixels. When it is full, or its GPU copy is lost (with the GL context), it starts again empty
/// and its labels lay out anew.
class GlyphPage {
public:
    struct Glyph {
        int x = 0, y = 0;           // in the texture, top-left
        int width = 0, height = 0;  // the glyph's own picture, as the font renders it alone
        bool inked = false;         // false: nothing to draw (a space)
    };

    static GlyphPage& shared();

    /// Starts again when the glyphs are gone from the GPU copy, or the fonts changed.
    Texture2D* texture();
    uint32_t generation() const { return generation_; }

    /// The glyph, rasterised on first use; nullptr when the font has none or it cannot fit.
    const Glyph* glyph(Font* font, uint32_t codepoint);

private:
    GlyphPage() = default;
    void reset();
    /// White, premultiplied: every channel is the coverage.
    static bool rasterise(Font* font, uint32_t codepoint, Glyph& glyph, std::vector<uint8_t>& rgba);
    /// Shelves, left to right, top to bottom.
    bool place(int width, int height, int& x, int& y);

    Texture2D* texture_ = nullptr;  // retained
    std::map<std::pair<Font*, uint32_t>, Glyph> glyphs_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    uint32_t generation_ = 0;
    uint32_t copiesLost_ = 0;
    uint32_t fontGeneration_ = 0;  // the glyphs are of the fonts of this backend
};

}  // namespace engine
