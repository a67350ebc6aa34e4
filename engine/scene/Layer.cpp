/*
 * Provides a window-sized node and a variant that draws itself as one coloured quad. The colour is
 * split on creation into the node's colour and opacity, and draw builds the quad from the
 * displayed values of both, so later changes to either show without further work.
 */
#include "engine/scene/Layer.h"

#include "engine/render/Renderer.h"
#include "engine/scene/NodeRuntime.h"

namespace engine {

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    setContentSize(NodeRuntime::current().getWinSize());
    return true;
}

LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    const Size win = NodeRuntime::current().getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createAutoreleasedWith<LayerColor>(&LayerColor::initWithColor, color, width, height);
}

bool LayerColor::init()
{
    const Size win = NodeRuntime::current().getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // Layer::init is named explicitly: the virtual init() would come back here without end. It
    // sets the window size, so the requested size has to follow it.
    if (!Layer::init()) return false;
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform)
{
    // A fully transparent layer (a layout box) adds nothing to the frame.
    if (displayedOpacity_ == 0) return;
    // Premultiplies the colour by alpha: a channel of 200 at alpha 128 becomes 100.
    const unsigned alpha = displayedOpacity_;
    const Color4B color(static_cast<uint8_t>(displayedColor_.r * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.g * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.b * alpha / 255), static_cast<uint8_t>(alpha));
    const Vec2 corners[4] = {{0.0f, 0.0f},
                             {contentSize_.width, 0.0f},
                             {0.0f, contentSize_.height},
                             {contentSize_.width, contentSize_.height}};
    // An opaque layer replaces what is under it: no need to blend.
    const BlendFunc& blend = alpha == 255 && program_ == nullptr ? BlendFunc::DISABLED : BlendFunc::ALPHA_PREMULTIPLIED;
    // Without a texture there are no texture coordinates to pass. With a program_ set, blending
    // stays on even at alpha 255.
    renderer->addQuad(nullptr, program_, blend, transform, corners, color, nullptr);
}

}  // namespace engine
