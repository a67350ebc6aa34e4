#pragma once

namespace engine {

/// What the GLES2 backend does differently for one driver. Every driver gets plain GLES2:
/// textures red-first, fragment shaders in mediump but for texture coordinates (highp where the
/// GPU has it: atlases are up to 2048 texels across). Mesa's llvmpipe, the software rasteriser of
/// desktops without a GPU (and of our tests), gets its own fast paths.
struct Gles2DriverProfile {
    /// Textures go up blue-first, red and blue swapped on the way: llvmpipe draws an axis-aligned
    /// quad of one blue-first texture (its window's order) on an 8-bit span path, three times as
    /// fast as its general one.
    bool blueFirstTextures = false;
    /// Fragment shaders in highp throughout: llvmpipe runs mediump as 16-bit floats, whose
    /// conversions keep a quad off that span path.
    bool highpFragments = false;

    /// The profile for a driver naming itself `renderer` (GL_RENDERER) with `extensions`.
    static Gles2DriverProfile forDriver(const char* renderer, const char* extensions);
    /// The profile of the driver of the current GL context.
    static Gles2DriverProfile ofCurrentContext();
};

}  // namespace engine
