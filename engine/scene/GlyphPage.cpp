#include "engine/scene/GlyphPage.h"

#include <algorithm>

#include "engine/render/Font.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
constexpr int kOwnSide = 512;
constexpr int kLeastRoom = 64;
// Clear pixels between glyphs: filtering at a glyph's edge reads no other glyph.
constexpr int kGap = 2;
uint32_t gGenerations = 0;  // unique across pages: a label moving page lays out anew
}  // namespace

GlyphPage& GlyphPage::of(const Texture2D* host)
{
    if (!host) return own();
    Hosted& hosted = entry(*host);
    return hosted.page ? *hosted.page : own();
}

void GlyphPage::hold(const Texture2D* host)
{
    if (host) ++entry(*host).users;
}

void GlyphPage::letGo(const Texture2D* host)
{
    if (!host) return;
    const auto found = hosts().find(host->getId());
    if (found != hosts().end() && --found->second.users <= 0) hosts().erase(found);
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
    if (glyph.inked && !place(glyph.width, glyph.height, glyph.x, glyph.y)) {
        // Full: start again empty (the labels see the new generation and lay out again).
        reset();
        if (!place(glyph.width, glyph.height, glyph.x, glyph.y)) return nullptr;
    }
    if (glyph.inked) write(glyph.x, glyph.y, glyph.width, glyph.height, std::move(rgba));
    return &glyphs_.emplace(key, glyph).first->second;
}

std::map<uint32_t, GlyphPage::Hosted>& GlyphPage::hosts()
{
    // Never destroyed: labels let go of their pages as late as the director's own teardown.
    static auto* byTextureId = new std::map<uint32_t, Hosted>();  // ids are never reused
    return *byTextureId;
}

GlyphPage::Hosted& GlyphPage::entry(const Texture2D& host)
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

GlyphPage& GlyphPage::own()
{
    static GlyphPage page(nullptr, {});
    return page;
}

void GlyphPage::reset()
{
    if (host_) {
        // Clear what glyphs of before left in the atlas's copy: this page's, or an earlier
        // page's when this one is new. A copy read from the file again has none.
        const bool copyHeld = host_->hasGpuCopy() || !host_->getPixels().empty() || !host_->getPendingRegions().empty();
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

void GlyphPage::write(int x, int y, int width, int height, std::vector<uint8_t> rgba)
{
    texture_->updateRegion({x, y, width, height, std::move(rgba)});
    written_ = true;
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

}  // namespace engine
