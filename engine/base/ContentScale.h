#pragma once

namespace engine {

/// Pixels of art per design point (the game's art is drawn at 2): the Director sets it, and the
/// textures and frames that turn pixel sizes into points read it here, below the Director.
float getContentScaleFactor();
void setContentScaleFactor(float scale);

}  // namespace engine
