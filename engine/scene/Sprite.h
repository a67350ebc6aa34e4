#pragma once

#include <string>

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

/// A textured quad showing a sprite frame. Its content size is the frame's original size, so a
/// trimmed frame sits where the untrimmed picture would. Anchor (0.5, 0.5) by default.
class Sprite : public Node {
public:
    static Sprite* create();
    /// A picture file found through the search paths; nullptr (one log line) when missing.
    static Sprite* create(const std::string& filename);
    /// A frame of the sprite-frame cache; nullptr (one log line) when missing.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);
    ~Sprite() override;

    bool init() override;
    bool initWithFile(const std::string& filename);
    bool initWithSpriteFrameName(const std::string& frameName);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithTexture(Texture2D* texture);

    /// Shows another frame, keeping position, scale and the rest. A missing name changes nothing.
    void setSpriteFrame(const std::string& frameName);
    virtual void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_; }
    bool isFrameDisplayed(SpriteFrame* frame) const { return frame == frame_; }
    Texture2D* getTexture() const;

    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    bool isFlippedX() const { return flippedX_; }
    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }
    /// Says that nothing is drawn under the sprite but the cleared picture, which is black. A
    /// faded sprite then draws its opaque part without blending, in its colour times its opacity:
    /// the very pixels that blending over black gives, for a fraction of the cost.
    void setDrawnOnBlack(bool onBlack) { drawnOnBlack_ = onBlack; }
    bool isDrawnOnBlack() const { return drawnOnBlack_; }

    void draw(Renderer* renderer, const Mat4& transform) override;

protected:
    /// The part of the quad from `from` to `to` (fractions of its height from the bottom).
    void addSlice(Renderer* renderer, const Mat4& transform, const Vec2 corners[4], const Vec2 uv[4],
                  const Color4B& color, float from, float to, const BlendFunc& blend) const;

    /// For wholeBox_: widens the trimmed quad (node space) and its texture coordinates to the
    /// picture's whole box; false where the atlas does not allow it (rotated, wide margins).
    bool growToWholeBox(float& left, float& right, float& bottom, float& top, Vec2 uv[4]) const;

    SpriteFrame* frame_ = nullptr;  // retained
    BlendFunc blend_;
    bool flippedX_ = false;
    // Made from a picture file that an atlas holds trimmed: draws the file's whole box.
    bool wholeBox_ = false;
    bool drawnOnBlack_ = false;
};

}  // namespace engine
