/*
 * Keeps a rectangle of a texture in pixels and answers in those pixels divided by the Director's
 * content scale factor, which is read afresh on each call.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}
}  // namespace

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->texture_ = texture;
    // The frame holds its own reference until its destructor gives it back; a null texture is
    // skipped in both places.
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
    // A 256 x 128 texture gives the rectangle (0, 0, 256, 128), no offset and the same original
    // size; without a texture the sizes are zero.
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

}  // namespace engine
