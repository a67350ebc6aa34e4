#pragma once

#include "engine/base/MathTypes.h"
#include "engine/scene/Node.h"

namespace engine {

/// A node the size of the window, positioned by its bottom-left corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

/// A layer filled with one colour (its opacity is the colour's alpha).
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer* renderer, const Mat4& transform) override;
};

}  // namespace engine
