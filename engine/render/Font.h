#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// One glyph as the font draws it alone: coverage, one byte a pixel, rows top down.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

/// A TrueType font opened at one pixel size. Owned by the FontBackend that opened it.
class Font {
public:
    virtual ~Font() = default;
    /// Pixels from one line's top to the next.
    virtual int getLineHeight() const = 0;
    /// Width in pixels of one line of UTF-8 text, kerning and shaping included; 0 when empty.
    virtual int measureWidth(const std::string& text) const = 0;
    /// False when the font has no picture for the character.
    virtual bool rasterise(uint32_t codepoint, GlyphBitmap& glyph) const = 0;
};

/// Opens fonts: the labels' one way to the glyphs. The app picks the backend.
class FontBackend {
public:
    virtual ~FontBackend() = default;
    /// The font at `path` (a full path) and `pixelSize`, opened once and kept while the backend
    /// lives; nullptr, with a log line, when it cannot be opened.
    virtual Font* open(const std::string& path, int pixelSize) = 0;

    /// The backend the labels use; nullptr until one is set.
    static FontBackend* getInstance();
    /// Replaces (and deletes) the current backend. Fonts of the old one must be out of use.
    static void setInstance(std::unique_ptr<FontBackend> backend);
    /// Counts the backends set: fonts kept from an older count are gone.
    static uint32_t getInstanceGeneration();
};

}  // namespace engine
