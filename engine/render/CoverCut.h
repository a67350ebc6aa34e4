#pragma once

#include "engine/base/MathTypes.h"
#include "engine/render/DrawList.h"

namespace engine {

/// The pass that leaves out what opaque quads drawn later cover from the bottom edge of the
/// screen up, for a backend that pays for every pixel it writes. Opaque quads (blending off) that
/// stand on the bottom edge side by side across the whole `screen` width cover everything below
/// the lowest of their tops: quads drawn before them that lie wholly below that line keep no quad
/// in their item, and axis-aligned ones of one colour that reach above it are cut at it. The
/// picture stays the same. Runs on the list as recorded: one quad an item.
void cutUnderCover(DrawList& list, const Size& screen);

}  // namespace engine
