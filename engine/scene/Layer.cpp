#include "engine/scene/Layer.h"

#include "engine/core/Director.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"

namespace engine {

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    const Size win = Director::getInstance()->getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init()
{
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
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
    const unsigned alpha = displayedOpacity_;
    const Color4B color(static_cast<uint8_t>(displayedColor_.r * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.g * alpha / 255),
                        static_cast<uint8_t>(displayedColor_.b * alpha / 255), static_cast<uint8_t>(alpha));
    const Vec2 corners[4] = {{0.0f, 0.0f},
                             {contentSize_.width, 0.0f},
                             {0.0f, contentSize_.height},
                             {contentSize_.width, contentSize_.height}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = transform.apply(corners[i]);
        quad[i].x = p.x;
        quad[i].y = p.y;
        quad[i].color = color;
    }
    // Looked up once: the lookup by name would build a string every draw.
    static GLProgram* const kDefaultProgram = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
    GLProgram* program = program_ ? program_ : kDefaultProgram;
    renderer->addQuad(nullptr, program, BlendFunc::ALPHA_PREMULTIPLIED, quad);
}

}  // namespace engine
