#pragma once

#include "engine/base/MathTypes.h"
#include "engine/render/DrawList.h"

namespace engine {

/// The pass that keeps a frame to the screen (0, 0) - `screen`, in design points: quads wholly
/// off it are left out (their item keeps no quad), and, with `cutReaching`, an axis-aligned quad
/// of one colour that reaches past it keeps only the part on it, its texture coordinates cut to
/// match. The picture stays the same; a rasteriser clips what reaches far past the screen into
/// triangles, and Mesa's then draws the whole draw call the slow way rather than as rectangles.
/// Runs on the list as recorded: one quad an item.
void cutToScreen(DrawList& list, const Size& screen, bool cutReaching);

/// The part of the axis-aligned quad `quad` of one colour inside `box`, its texture coordinates
/// following along. False, and `out` untouched, for any other quad: a turned one, or one whose
/// colours run across it.
bool cutQuad(const Vertex* quad, const Box& box, Vertex out[4]);

}  // namespace engine
