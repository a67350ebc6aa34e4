/*
 * Answers questions about screen size and shape from what the Director and its GL view report. The
 * two scale rates are computed on first use and kept in file-level variables, with a zero vector
 * marking an empty cache, so the first successful call fixes the value until resetCache(). The
 * orientation and aspect checks are not cached and follow the current sizes.
 */
#include "Utils/GameViewHelper.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Label.h"

namespace {

constexpr const char* kLogTag = "GameViewHelper";
constexpr engine::Size kReferencePortrait{320.0f, 480.0f};
constexpr engine::Size kReferenceLandscape{480.0f, 320.0f};
// Single-precision 2/3: a ratio of exactly 2:3 is not wide.
constexpr float kWidePortraitRatio = 0.6666667f;
constexpr float kAdHeight = 50.0f;  // points

// Both start at (0, 0), which means "not computed yet".
engine::Vec2 gNativeScreenScale;
engine::Vec2 gBGScaleRate;

engine::Size frameSize()
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    // Without a GL view the size is zero, which callers have to test before dividing by it.
    return view ? view->getFrameSize() : engine::Size::ZERO;
}

}  // namespace

engine::Vec2 GameViewHelper::getBGScaleRate()
{
    if (gBGScaleRate.isZero()) {
        engine::Size window = engine::Director::getInstance()->getWinSize();
        // A square window counts as landscape here. A 640 x 960 window takes the portrait
        // reference and gives (2, 2).
        engine::Size reference = window.width < window.height ? kReferencePortrait : kReferenceLandscape;
        gBGScaleRate = engine::Vec2(window.width / reference.width, window.height / reference.height);
    }
    return gBGScaleRate;
}

bool GameViewHelper::isAspectRatioWidePortrait()
{
    engine::Size frame = frameSize();
    // Covers the missing view as well as an empty frame, and keeps the division below from having
    // a zero divisor.
    if (frame.width <= 0.0f || frame.height <= 0.0f) return false;
    // Shorter over longer makes the answer independent of how the device is held: 768 x 1024 and
    // 1024 x 768 both give 0.75, which is wide, while 720 x 1280 gives 0.5625, which is not.
    float ratio = frame.width < frame.height ? frame.width / frame.height : frame.height / frame.width;
    return ratio > kWidePortraitRatio;
}

bool GameViewHelper::isOrientationPortrait()
{
    engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    return visible.height > visible.width;
}

engine::Vec2 GameViewHelper::getNativeScreenScale()
{
    if (gNativeScreenScale.isZero()) {
        engine::Size frame = frameSize();
        engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        engine::logDebug(kLogTag, "native framesize = %f %f", frame.width, frame.height);
        engine::logDebug(kLogTag, "visible size = %f %f", visible.width, visible.height);
        // With no usable frame size the cache stays zero, so this call returns (0, 0) and the next
        // one tries again.
        if (frame.width > 0.0f && frame.height > 0.0f) {
            gNativeScreenScale = engine::Vec2(visible.width / frame.width, visible.height / frame.height);
        }
    }
    return gNativeScreenScale;
}

float GameViewHelper::getAdHeight()
{
    return kAdHeight;
}

void GameViewHelper::setLabelFontSize(engine::Label* label, float size)
{
    if (!label) return;
    engine::TTFConfig config = label->getTTFConfig();
    // Only the size in the label's present configuration is replaced; 17.9 becomes 17.
    config.fontSize = std::trunc(size);
    label->setTTFConfig(config);
}

void GameViewHelper::resetCache()
{
    gNativeScreenScale = engine::Vec2::ZERO;
    gBGScaleRate = engine::Vec2::ZERO;
}
