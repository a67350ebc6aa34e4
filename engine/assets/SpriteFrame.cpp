#include "engine/assets/SpriteFrame.h"

#include <algorithm>
#include <vector>

#include "engine/base/ContentScale.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
float contentScale()
{
    return getContentScaleFactor();
}

// Thinner opaque bands are not worth the extra quads and the break in the batch.
constexpr int kMinOpaqueBandPixels = 48;
// Rows kept blended at each edge of the band: filtering there mixes in the rows beyond it.
constexpr int kBandInsetPixels = 2;
}  // namespace

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->texture_ = texture;
    if (texture) texture->retain();
    frame->rectInPixels_ = rectInPixels;
    frame->rotated_ = rotated;
    frame->offsetInPixels_ = offsetInPixels;
    frame->originalSizeInPixels_ = originalSizeInPixels;
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture)
{
    const Size pixels =
        texture ? Size(static_cast<float>(texture->getPixelsWide()), static_cast<float>(texture->getPixelsHigh()))
                : Size::ZERO;
    return create(texture, Rect(Vec2::ZERO, pixels), false, Vec2::ZERO, pixels);
}

SpriteFrame::~SpriteFrame()
{
    if (texture_) texture_->release();
}

Rect SpriteFrame::getRect() const
{
    const float s = contentScale();
    return {rectInPixels_.origin / s, rectInPixels_.size / s};
}

Vec2 SpriteFrame::getOffset() const
{
    return offsetInPixels_ / contentScale();
}

Size SpriteFrame::getOriginalSize() const
{
    return originalSizeInPixels_ / contentScale();
}

const SpriteFrame::OpaqueBand& SpriteFrame::getOpaqueBand() const
{
    if (!opaqueBandKnown_ && texture_ && texture_->isOpacityKnown()) findOpaqueBand();
    return opaqueBand_;
}

void SpriteFrame::findOpaqueBand() const
{
    opaqueBandKnown_ = true;
    const int x = static_cast<int>(rectInPixels_.origin.x);
    const int y = static_cast<int>(rectInPixels_.origin.y);
    const int w = static_cast<int>(rectInPixels_.size.width);
    const int h = static_cast<int>(rectInPixels_.size.height);
    // Opaque picture rows, top row first; a rotated frame's rows are texture columns, right to left.
    std::vector<bool> rows;
    if (rotated_) {
        rows = texture_->opaqueColumns(x, y, h, w);
        std::reverse(rows.begin(), rows.end());
    } else {
        rows = texture_->opaqueRows(x, y, w, h);
    }
    int bestBegin = 0, bestEnd = 0;
    for (int r = 0; r < static_cast<int>(rows.size());) {
        if (!rows[static_cast<std::size_t>(r)]) {
            ++r;
            continue;
        }
        const int begin = r;
        while (r < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(r)]) ++r;
        if (r - begin > bestEnd - bestBegin) {
            bestBegin = begin;
            bestEnd = r;
        }
    }
    // Also at the picture's own edges: a magnified sprite samples past them into the padding.
    bestBegin += kBandInsetPixels;
    bestEnd -= kBandInsetPixels;
    if (bestEnd - bestBegin < kMinOpaqueBandPixels) return;
    opaqueBand_.bottom = static_cast<float>(h - bestEnd) / static_cast<float>(h);
    opaqueBand_.top = static_cast<float>(h - bestBegin) / static_cast<float>(h);
}

}  // namespace engine
