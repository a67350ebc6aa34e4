#include "engine/scene/Sprite.h"

#include <utility>

#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/ContentScale.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/NodeRuntime.h"

namespace engine {

namespace {
enum Corner { kBottomLeft = 0, kBottomRight = 1, kTopLeft = 2, kTopRight = 3 };

/// Texture coordinates of the four corners; v = 0 is the texture's top row.
void frameTexCoords(const SpriteFrame& frame, Vec2 uv[4])
{
    const Texture2D* texture = frame.getTexture();
    const float texW = static_cast<float>(texture->getPixelsWide());
    const float texH = static_cast<float>(texture->getPixelsHigh());
    const Rect& r = frame.getRectInPixels();
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (frame.isRotated()) {
        // Stored turned 90 degrees clockwise in an h x w area: the picture's top edge runs down its right side.
        uv[kTopLeft] = {(x + h) / texW, y / texH};
        uv[kTopRight] = {(x + h) / texW, (y + w) / texH};
        uv[kBottomLeft] = {x / texW, y / texH};
        uv[kBottomRight] = {x / texW, (y + w) / texH};
    } else {
        uv[kTopLeft] = {x / texW, y / texH};
        uv[kTopRight] = {(x + w) / texW, y / texH};
        uv[kBottomLeft] = {x / texW, (y + h) / texH};
        uv[kBottomRight] = {(x + w) / texW, (y + h) / texH};
    }
}
}  // namespace

Sprite* Sprite::create()
{
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& filename)
{
    return createAutoreleasedWith<Sprite>(&Sprite::initWithFile, filename);
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    return createAutoreleasedWith<Sprite>(&Sprite::initWithSpriteFrameName, frameName);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return createAutoreleasedWith<Sprite>(&Sprite::initWithSpriteFrame, frame);
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return createAutoreleasedWith<Sprite>(&Sprite::initWithTexture, texture);
}

Sprite::~Sprite()
{
    if (frame_) frame_->release();
}

bool Sprite::init()
{
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

bool Sprite::initWithFile(const std::string& filename)
{
    // A picture that is also packed into a loaded atlas draws from there, batched with its frames.
    if (SpriteFrame* packed = SpriteFrameCache::getInstance()->findSpriteFrame(filename)) {
        wholeBox_ = true;
        return initWithSpriteFrame(packed);
    }
    // The texture cache names the missing file.
    return initWithTexture(TextureCache::getInstance()->addImage(filename));
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName)
{
    // The frame cache names the missing frame.
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    // Qualified: subclasses call the init* functions from their own init().
    if (!frame || !frame->getTexture() || !Sprite::init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture) return false;
    return initWithSpriteFrame(SpriteFrame::createWithTexture(texture));
}

void Sprite::setSpriteFrame(const std::string& frameName)
{
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName)) setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame || frame == frame_) return;
    frame->retain();
    if (frame_) frame_->release();
    frame_ = frame;
    setContentSize(frame->getOriginalSize());
    // A sprite is made before it is drawn: decode its texture meanwhile, off the main thread.
    if (Texture2D* texture = frame->getTexture(); texture && NodeRuntime::current().getRenderer()->wantsPixels()) {
        texture->prefetch();
    }
}

Texture2D* Sprite::getTexture() const
{
    return frame_ ? frame_->getTexture() : nullptr;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform)
{
    if (!frame_ || !frame_->getTexture() || displayedOpacity_ == 0) return;

    // The trimmed picture sits inside the original box, moved by the frame's offset (y up).
    const Rect trimmed = frame_->getRect();
    const Vec2 offset = frame_->getOffset();
    float left = (contentSize_.width - trimmed.size.width) * 0.5f + offset.x;
    float right = left + trimmed.size.width;
    float bottom = (contentSize_.height - trimmed.size.height) * 0.5f + offset.y;
    float top = bottom + trimmed.size.height;

    Vec2 uv[4];
    frameTexCoords(*frame_, uv);
    const bool grown = wholeBox_ && growToWholeBox(left, right, bottom, top, uv);
    if (flippedX_) {
        const float mirroredLeft = contentSize_.width - right;
        right = contentSize_.width - left;
        left = mirroredLeft;
        std::swap(uv[kBottomLeft], uv[kBottomRight]);
        std::swap(uv[kTopLeft], uv[kTopRight]);
    }

    const unsigned alpha = displayedOpacity_;
    const Color4B color(static_cast<uint8_t>(displayedColor_.r * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.g * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.b * alpha / 255), static_cast<uint8_t>(alpha));
    const Vec2 corners[4] = {{left, bottom}, {right, bottom}, {left, top}, {right, top}};
    const bool mayDrawOpaque =
        (alpha == 255 || drawnOnBlack_) && program_ == nullptr && blend_ == BlendFunc::ALPHA_PREMULTIPLIED && !grown;
    const SpriteFrame::OpaqueBand band = mayDrawOpaque ? frame_->getOpaqueBand() : SpriteFrame::OpaqueBand{};
    if (band.empty()) {
        renderer->addQuad(frame_->getTexture(), program_, blend_, transform, corners, color, uv);
        return;
    }
    // The opaque band without blending, the rest above and below it blended: fewer blended pixels.
    // Over black, a faded band keeps its premultiplied colour and writes full alpha, as blending would.
    const Color4B bandColor(color.r, color.g, color.b, 255);
    addSlice(renderer, transform, corners, uv, bandColor, band.bottom, band.top, BlendFunc::DISABLED);
    addSlice(renderer, transform, corners, uv, color, 0.0f, band.bottom, blend_);
    addSlice(renderer, transform, corners, uv, color, band.top, 1.0f, blend_);
}

bool Sprite::growToWholeBox(float& left, float& right, float& bottom, float& top, Vec2 uv[4]) const
{
    // The file's own texture, sampled at a sprite's edge between two screen pixels, mixes in the
    // transparent border that the atlas trimmed away; the atlas keeps a clear ring of this many
    // pixels around every trimmed frame, so drawing the border back gives the same pixels.
    constexpr float kClearRingPixels = 2.0f;
    if (frame_->isRotated()) return false;
    const float scale = getContentScaleFactor();
    const float margins[4] = {left * scale, (contentSize_.width - right) * scale, bottom * scale,
                              (contentSize_.height - top) * scale};
    for (const float margin : margins) {
        if (margin < 0.0f || margin > kClearRingPixels) return false;
    }
    const float texW = static_cast<float>(frame_->getTexture()->getPixelsWide());
    const float texH = static_cast<float>(frame_->getTexture()->getPixelsHigh());
    uv[kBottomLeft].x -= margins[0] / texW;
    uv[kTopLeft].x -= margins[0] / texW;
    uv[kBottomRight].x += margins[1] / texW;
    uv[kTopRight].x += margins[1] / texW;
    uv[kBottomLeft].y += margins[2] / texH;  // v grows downwards
    uv[kBottomRight].y += margins[2] / texH;
    uv[kTopLeft].y -= margins[3] / texH;
    uv[kTopRight].y -= margins[3] / texH;
    left = 0.0f;
    right = contentSize_.width;
    bottom = 0.0f;
    top = contentSize_.height;
    return true;
}

void Sprite::addSlice(Renderer* renderer, const Mat4& transform, const Vec2 corners[4], const Vec2 uv[4],
                      const Color4B& color, float from, float to, const BlendFunc& blend) const
{
    if (to <= from) return;
    const auto lerp = [](const Vec2& a, const Vec2& b, float t) {
        return Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    };
    const Vec2 sliceCorners[4] = {
        lerp(corners[kBottomLeft], corners[kTopLeft], from), lerp(corners[kBottomRight], corners[kTopRight], from),
        lerp(corners[kBottomLeft], corners[kTopLeft], to), lerp(corners[kBottomRight], corners[kTopRight], to)};
    const Vec2 sliceUv[4] = {lerp(uv[kBottomLeft], uv[kTopLeft], from), lerp(uv[kBottomRight], uv[kTopRight], from),
                             lerp(uv[kBottomLeft], uv[kTopLeft], to), lerp(uv[kBottomRight], uv[kTopRight], to)};
    renderer->addQuad(frame_->getTexture(), program_, blend, transform, sliceCorners, color, sliceUv);
}

}  // namespace engine
