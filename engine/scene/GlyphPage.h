#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/assets/SpriteFrameCache.h"

namespace engine {

class Font;
class Texture2D;

/// The glyphs that labels draw, each glyph of each font and size rasterised once, white with
/// premultiplied alpha, when a label first needs it. A page is a texture of its own, shared by
/// every label that names no host, or the spare room of a sprite atlas (no frame uses it), so
/// that text draws in one batch with the sprites around it. Glyphs reach the GPU as small region
/// updates; no page keeps pixels. When a page is full, or its GPU copy is lost (with the GL
/// context, or an atlas's copy evicted), it starts again empty and its labels lay out anew.
class GlyphPage {
public:
    struct Glyph {
        int x = 0, y = 0;           // in the texture, top-left
        int width = 0, height = 0;  // the glyph's own picture, as the font renders it alone
        bool inked = false;         // false: nothing to draw (a space)
    };

    /// The page of `host`'s spare room, or the shared page of its own when `host` is null or has
    /// too little room. A host's page lasts while labels hold it.
    static GlyphPage& of(const Texture2D* host);
    static void hold(const Texture2D* host);
    static void letGo(const Texture2D* host);

    /// Starts again when the glyphs are gone from the GPU copy, or the fonts changed.
    Texture2D* texture();
    uint32_t generation() const { return generation_; }

    /// The glyph, rasterised on first use; nullptr when the font has none or it cannot fit.
    const Glyph* glyph(Font* font, uint32_t codepoint);

private:
    struct Hosted {
        int users = 0;
        std::unique_ptr<GlyphPage> page;  // null: too little room, the labels use the shared page
    };
    static std::map<uint32_t, Hosted>& hosts();
    static Hosted& entry(const Texture2D& host);
    static GlyphPage& own();

    GlyphPage(Texture2D* host, PixelRect room) : host_(host), room_(room) {}
    void reset();
    void write(int x, int y, int width, int height, std::vector<uint8_t> rgba);
    /// White, premultiplied: every channel is the coverage.
    static bool rasterise(Font* font, uint32_t codepoint, Glyph& glyph, std::vector<uint8_t>& rgba);
    /// Shelves, left to right, top to bottom, in the room.
    bool place(int width, int height, int& x, int& y);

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

}  // namespace engine
