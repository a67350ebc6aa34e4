#pragma once

#include <string>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture2D;

/// A region of a texture, in pixels, as an atlas describes it. A trimmed frame remembers its
/// original (untrimmed) size and the offset of the trimmed centre from the original centre;
/// a rotated frame is stored turned by 90 degrees clockwise in the texture.
class SpriteFrame : public Ref {
public:
    /// `rectInPixels` is the trimmed region in the texture with its unrotated width and height.
    static SpriteFrame* create(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                               const Size& originalSizeInPixels);
    /// The whole texture, untrimmed.
    static SpriteFrame* createWithTexture(Texture2D* texture);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return texture_; }
    const Rect& getRectInPixels() const { return rectInPixels_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffsetInPixels() const { return offsetInPixels_; }
    const Size& getOriginalSizeInPixels() const { return originalSizeInPixels_; }
    /// The same values in points (pixels divided by the content scale factor).
    Rect getRect() const;
    Vec2 getOffset() const;
    Size getOriginalSize() const;

    /// The band of the picture that is opaque all across (so it can be drawn without blending),
    /// as fractions of the trimmed height from its bottom edge. Empty while the texture's
    /// pixels have not been decoded, and when the picture has no such band worth drawing apart.
    struct OpaqueBand {
        float bottom = 0.0f;
        float top = 0.0f;
        bool empty() const { return top <= bottom; }
    };
    const OpaqueBand& getOpaqueBand() const;

private:
    void findOpaqueBand() const;

    SpriteFrame() = default;
    Texture2D* texture_ = nullptr;  // retained
    Rect rectInPixels_;
    bool rotated_ = false;
    Vec2 offsetInPixels_;
    Size originalSizeInPixels_;
    mutable OpaqueBand opaqueBand_;
    mutable bool opaqueBandKnown_ = false;
};

}  // namespace engine
