/*
 * Opens fonts through SDL2_ttf and turns single characters into 8-bit coverage maps. The first
 * open() starts the library, and later calls with the same path and pixel size get the same font
 * object. The backend owns these objects, so a pointer from open() is valid only while the backend
 * lives.
 */
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {

namespace {
constexpr const char* kTag = "Label";

class SdlTtfFont : public Font {
public:
    explicit SdlTtfFont(TTF_Font* font) : font_(font) {}
    ~SdlTtfFont() override { TTF_CloseFont(font_); }
    SdlTtfFont(const SdlTtfFont&) = delete;
    SdlTtfFont& operator=(const SdlTtfFont&) = delete;

    int getLineHeight() const override { return TTF_FontHeight(font_); }

    int measureWidth(const std::string& text) const override
    {
        int w = 0, h = 0;
        // A failed measurement gives 0, the same as empty text.
        if (text.empty() || TTF_SizeUTF8(font_, text.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    bool rasterise(uint32_t codepoint, GlyphBitmap& glyph) const override
    {
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font_, codepoint, white);
        if (!rendered) return false;
        // RGBA32 fixes the byte order in memory as R, G, B, A on every platform, which puts alpha
        // at byte 3 of each pixel.
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (!converted) return false;
        glyph.width = converted->w;
        glyph.height = converted->h;
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
        SDL_LockSurface(converted);
        const auto* pixels = static_cast<const uint8_t*>(converted->pixels);
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                // Surface rows may be padded, so reading steps by pitch, while coverage is packed.
                // In a glyph 10 wide, pixel (3, 2) is read at 2 * pitch + 15 and written to index
                // 23.
                glyph.coverage[static_cast<std::size_t>(y) * glyph.width + x] =
                    pixels[y * converted->pitch + x * 4 + 3];
            }
        }
        SDL_UnlockSurface(converted);
        SDL_FreeSurface(converted);
        return true;
    }

private:
    TTF_Font* font_;
};
}  // namespace

SdlTtfFontBackend::~SdlTtfFontBackend()
{
    // Each font calls TTF_CloseFont, which has to happen before TTF_Quit; left to member
    // destruction, it would come after.
    fonts_.clear();
    if (initialised_) TTF_Quit();
}

Font* SdlTtfFontBackend::open(const std::string& path, int pixelSize)
{
    if (!initialised_) {
        if (TTF_Init() != 0) {
            log(LogPriority::Error, kTag, "TTF_Init failed: %s", TTF_GetError());
            return nullptr;
        }
        initialised_ = true;
    }
    const auto key = std::make_pair(path, pixelSize);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    // Nothing is stored on failure, so the next call for this font tries the file again.
    if (!font) {
        log(LogPriority::Error, kTag, "cannot open font %s: %s", path.c_str(), TTF_GetError());
        return nullptr;
    }
    return fonts_.emplace(key, std::make_unique<SdlTtfFont>(font)).first->second.get();
}

}  // namespace engine
