#pragma once

#include "engine/render/DrawList.h"

namespace engine {

/// The pass that makes draw calls: items of quads that follow each other and draw alike become
/// one, in painter's order, and items left without quads go. An item also joins the batch before
/// last when it overlaps none of the last one's quads: nothing moves past anything it touches. The
/// quads are packed so that each item's lie together.
void batch(DrawList& list);

}  // namespace engine
