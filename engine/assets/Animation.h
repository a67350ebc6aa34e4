#pragma once

#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class SpriteFrame;

/// A list of sprite frames shown one after another, `delayPerUnit` seconds each.
class Animation : public Ref {
public:
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames, float delayPerUnit,
                                             unsigned int loops = 1);
    ~Animation() override;

    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<SpriteFrame*>& getFrames() const { return frames_; }
    void setDelayPerUnit(float delay) { delayPerUnit_ = delay; }
    float getDelayPerUnit() const { return delayPerUnit_; }
    void setLoops(unsigned int loops) { loops_ = loops; }
    unsigned int getLoops() const { return loops_; }
    /// When true, the sprite goes back to the frame it showed before the animation started.
    void setRestoreOriginalFrame(bool restore) { restoreOriginalFrame_ = restore; }
    bool getRestoreOriginalFrame() const { return restoreOriginalFrame_; }
    /// Length of one loop, seconds.
    float getDuration() const { return delayPerUnit_ * static_cast<float>(frames_.size()); }

private:
    Animation() = default;
    std::vector<SpriteFrame*> frames_;  // retained
    float delayPerUnit_ = 0.0f;
    unsigned int loops_ = 1;
    bool restoreOriginalFrame_ = false;
};

}  // namespace engine
