#pragma once

namespace engine {
class Sprite;
}

class ShaderFunction {
public:
    /// Gives the sprite the grey-scale program of "gray.vsh" / "gray.fsh"; leaves it unchanged when
    /// the sprite is missing or the program cannot be built.
    static void graySprite(engine::Sprite* sprite);
};
