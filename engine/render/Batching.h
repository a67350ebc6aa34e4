#pragma once

#include "engine/render/DrawList.h"

namespace engine {

/// The pass that makes draw calls: items of quads that follow each other and draw alike become
/// one, in painter's order (nothing moves past anything), and items left without quads go. The
/// quads are packed so that each item's lie together.
void batch(DrawList& list);

}  // namespace engine
