#pragma once

#include "engine/base/MathTypes.h"

namespace engine {
class Label;
}

/// Questions about the screen. Art is drawn for a 320 x 480 point reference screen (480 x 320 in
/// landscape); the scale rates are computed once and cached for the life of the process.
class GameViewHelper {
public:
    /// Window size over the reference screen size, per axis; cached.
    static engine::Vec2 getBGScaleRate();
    /// Device frame: shorter side over longer side is greater than 2/3 (exactly 2:3 is not wide).
    static bool isAspectRatioWidePortrait();
    /// Visible height greater than visible width.
    static bool isOrientationPortrait();
    /// Visible size over device frame size, per axis; cached (logs both sizes when computed).
    static engine::Vec2 getNativeScreenScale();
    /// Height of the advertising banner, points.
    static float getAdHeight();
    /// Sets the label's font size truncated to whole points, keeping its font file.
    static void setLabelFontSize(engine::Label* label, float size);

    /// Forgets both cached values. For tests only: the game relies on them never changing.
    static void resetCache();
};
