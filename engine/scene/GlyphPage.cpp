/*
 * Packs glyphs into one 512 x 512 texture and remembers where each one went. Call texture() before
 * glyph(): it creates the page and replaces a stale one, while glyph() uses texture_ without
 * checking it. A reset may also happen inside glyph() when the page fills up; it forgets every
 * glyph and raises the generation, so positions taken earlier no longer hold.
 */
#include "engine/scene/GlyphPage.h"

#include <algorithm>

#include "engine/render/Font.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr int kSide = 512;
// Clear pixels between glyphs: filtering at a glyph's edge reads no other glyph.
constexpr int kGap = 2;
}  // namespace

GlyphPage& GlyphPage::shared()
{
    static GlyphPage page;
    return page;
}

Texture2D* GlyphPage::texture()
{
    if (!texture_ || texture_->getGpuCopiesLost() != copiesLost_ ||
        fontGeneration_ != FontBackend::getInstanceGeneration()) {
        reset();
    }
    return texture_;
}

const GlyphPage::Glyph* GlyphPage::glyph(Font* font, uint32_t codepoint)
{
    const auto key = std::make_pair(font, codepoint);
    if (const auto found = glyphs_.find(key); found != glyphs_.end()) return &found->second;
    Glyph glyph;
    std::vector<uint8_t> rgba;
    if (!rasterise(font, codepoint, glyph, rgba)) return nullptr;
    // A glyph without ink takes no room but is still remembered, so a space is rasterised once
    // too.
    if (glyph.inked && !place(glyph.width, glyph.height, glyph.x, glyph.y)) {
        // Full: start again empty (the labels see the new generation and lay out again).
        reset();
        if (!place(glyph.width, glyph.height, glyph.x, glyph.y)) return nullptr;
    }
    if (glyph.inked) texture_->updateRegion({glyph.x, glyph.y, glyph.width, glyph.height, std::move(rgba)});
    // Map entries don't move when others are added, so the returned pointer holds until the next
    // reset().
    return &glyphs_.emplace(key, glyph).first->second;
}

void GlyphPage::reset()
{
    if (texture_) texture_->release();
    texture_ = Texture2D::createWithPremultipliedPixels(
        kSide, kSide, std::vector<uint8_t>(static_cast<std::size_t>(kSide) * kSide * 4, 0), "glyph atlas");
    texture_->retain();
    texture_->setDropPixelsAfterUpload(true);
    copiesLost_ = texture_->getGpuCopiesLost();
    glyphs_.clear();
    fontGeneration_ = FontBackend::getInstanceGeneration();
    shelfX_ = kGap;
    shelfY_ = kGap;
    shelfHeight_ = 0;
    ++generation_;
}

bool GlyphPage::rasterise(Font* font, uint32_t codepoint, Glyph& glyph, std::vector<uint8_t>& rgba)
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

bool GlyphPage::place(int width, int height, int& x, int& y)
{
    // With a gap on both sides, the largest glyph that fits is 508 pixels wide or high.
    if (width + 2 * kGap > kSide || height + 2 * kGap > kSide) return false;
    // At shelfX_ 492 a glyph 20 wide would need 514, so a new shelf opens. If the old one began at
    // y 2 and its tallest glyph is 30, the next begins at 34.
    if (shelfX_ + width + kGap > kSide) {
        shelfX_ = kGap;
        shelfY_ += shelfHeight_ + kGap;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + kGap > kSide) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += width + kGap;
    shelfHeight_ = std::max(shelfHeight_, height);
    return true;
}

}  // namespace engine
