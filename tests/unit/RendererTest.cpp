#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/SpriteFrame.h"
#include "engine/core/Director.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/backends/null/NullRenderBackend.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

const Size kDesign(320, 480);

/// Counts as the null backend does, but draws pixels as far as the renderer can tell: it gets
/// the finer joins and the covering that only pay off on a screen.
class CountingDrawingBackend : public NullRenderBackend {
public:
    bool wantsPixels() const override { return true; }
};

/// Draws pixels at two to the point, from the bottom-left corner, as a 640 x 960 window would.
class GridBackend : public CountingDrawingBackend {
public:
    bool getPixelGrid(Vec2& origin, Vec2& scale) const override
    {
        origin = Vec2::ZERO;
        scale = Vec2(2.0f, 2.0f);
        return true;
    }
};

class RendererTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        renderer_.setBackend(&backend_);
        atlas_ = makeTexture("atlas");
        other_ = makeTexture("other");
    }
    static Texture2D* makeTexture(const char* key)
    {
        return Texture2D::createWithPixels(16, 16, std::vector<uint8_t>(16 * 16 * 4, 255), key);
    }
    static Sprite* spriteOf(Texture2D* texture, int frameIndex = 0)
    {
        return Sprite::createWithSpriteFrame(SpriteFrame::create(
            texture, Rect(static_cast<float>(frameIndex % 4) * 4, 0, 4, 4), false, Vec2::ZERO, Size(4, 4)));
    }
    void drawFrame(Node* root)
    {
        renderer_.beginFrame(kDesign);
        root->visit(&renderer_, Mat4::identity());
        renderer_.endFrame();
    }

    CountingDrawingBackend backend_;
    Renderer renderer_;
    Texture2D* atlas_ = nullptr;
    Texture2D* other_ = nullptr;
};

/// Adds a custom command where it is drawn.
class CustomNode : public Node {
public:
    static CustomNode* create() { return createAutoreleased<CustomNode>(); }
    void draw(Renderer* renderer, const Mat4& transform) override
    {
        renderer->addCustom(CustomCommand{transform, [](const Mat4&) {}});
    }
};

}  // namespace

TEST_F(RendererTest, SpritesOfOneAtlasFormOneBatch)
{
    Node* root = Node::create();
    for (int i = 0; i < 500; ++i) root->addChild(spriteOf(atlas_, i));
    drawFrame(root);
    ASSERT_EQ(renderer_.getBatchCount(), 1u);
    EXPECT_EQ(renderer_.getDrawItems()[0].quadCount, 500u);
    EXPECT_EQ(renderer_.getQuadCount(), 500u);
    EXPECT_EQ(backend_.getDrawCallsLastFrame(), 1);
    EXPECT_EQ(backend_.getVerticesLastFrame(), 2000);
    EXPECT_EQ(backend_.getFramesExecuted(), 1u);
}

TEST_F(RendererTest, BatchesBreakOnTextureBlendAndCustomCommands)
{
    struct Case {
        const char* name;
        std::function<void(Node* root, Texture2D* a, Texture2D* b)> build;
        std::size_t batches;
    };
    const Case cases[] = {
        {"alternating textures",
         [](Node* root, Texture2D* a, Texture2D* b) {
             for (int i = 0; i < 10; ++i) root->addChild(spriteOf(i % 2 ? b : a));
         },
         10},
        {"alternating textures side by side join the batch of their texture",
         [](Node* root, Texture2D* a, Texture2D* b) {
             for (int i = 0; i < 10; ++i) {
                 Sprite* sprite = spriteOf(i % 2 ? b : a);
                 sprite->setPosition(static_cast<float>(i) * 10.0f, 0.0f);
                 root->addChild(sprite);
             }
         },
         2},
        {"opaque layers side by side with a sprite between",
         [](Node* root, Texture2D* a, Texture2D*) {
             root->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 10, 10));
             Sprite* sprite = spriteOf(a);
             sprite->setPosition(50.0f, 50.0f);
             root->addChild(sprite);
             LayerColor* right = LayerColor::create(Color4B(0, 255, 0, 255), 10, 10);
             right->setPosition(100.0f, 0.0f);
             root->addChild(right);
         },
         2},
        {"a batch between whose quads lie apart from the quad",
         [](Node* root, Texture2D* a, Texture2D* b) {
             Sprite* first = spriteOf(a);
             first->setPosition(10.0f, 10.0f);
             root->addChild(first);
             for (const float x : {8.0f, 12.0f}) {
                 Sprite* beside = spriteOf(b);
                 beside->setPosition(x, 10.0f);
                 root->addChild(beside);
             }
             Sprite* second = spriteOf(a);
             second->setPosition(10.0f, 10.0f);
             root->addChild(second);
         },
         2},
        {"a custom command between two sprites",
         [](Node* root, Texture2D* a, Texture2D*) {
             root->addChild(spriteOf(a));
             root->addChild(CustomNode::create());
             root->addChild(spriteOf(a));
         },
         3},
        {"another blend function",
         [](Node* root, Texture2D* a, Texture2D*) {
             root->addChild(spriteOf(a));
             Sprite* additive = spriteOf(a);
             additive->setBlendFunc(BlendFunc::ADDITIVE);
             root->addChild(additive);
             root->addChild(spriteOf(a));
         },
         3},
        {"colour layers between sprites",
         [](Node* root, Texture2D* a, Texture2D*) {
             root->addChild(spriteOf(a));
             root->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 10, 10));
             root->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 10, 10));
             root->addChild(spriteOf(a));
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        c.build(root, atlas_, other_);
        drawFrame(root);
        EXPECT_EQ(renderer_.getBatchCount(), c.batches);
        EXPECT_EQ(backend_.getDrawCallsLastFrame(), static_cast<int>(c.batches));
    }
}

// Quads off the screen, and what opaque layers standing on the bottom edge across the whole
// width cover, are not drawn; quads reaching into such a band are cut at its lowest top.
TEST_F(RendererTest, OffScreenAndCoveredQuadsAreLeftOut)
{
    for (const bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "the layers leave a gap" : "the layers span the width");
        Node* root = Node::create();
        Sprite* offScreen = spriteOf(atlas_);
        offScreen->setPosition(-10.0f, 100.0f);
        root->addChild(offScreen);
        Sprite* under = spriteOf(atlas_);
        under->setPosition(50.0f, 5.0f);
        root->addChild(under);
        Sprite* reaching = spriteOf(other_);  // 20 x 20 points from y 15 to 35
        reaching->setScale(10.0f);
        reaching->setPosition(100.0f, 25.0f);
        root->addChild(reaching);
        LayerColor* left = LayerColor::create(Color4B(255, 0, 0, 255), 160.0f, 30.0f);
        left->setPosition(-5.0f, -10.0f);  // top at 20
        root->addChild(left);
        LayerColor* right = LayerColor::create(Color4B(0, 255, 0, 255), 200.0f, 40.0f);
        right->setPosition(gap ? 160.5f : 150.0f, 0.0f);
        root->addChild(right);
        Sprite* after = spriteOf(atlas_);
        after->setPosition(50.0f, 5.0f);
        root->addChild(after);
        drawFrame(root);

        const auto& items = renderer_.getDrawItems();
        const auto& vertices = renderer_.getVertices();
        ASSERT_EQ(items.size(), gap ? 4u : 3u);
        std::size_t at = 0;
        if (gap) {
            EXPECT_EQ(items[at].texture, atlas_);
            EXPECT_EQ(items[at++].quadCount, 1u) << "only the sprite off the screen goes";
        }
        ASSERT_EQ(items[at].texture, other_);
        const Vertex* quad = &vertices[static_cast<std::size_t>(items[at++].firstQuad) * 4];
        EXPECT_FLOAT_EQ(quad[0].y, gap ? 15.0f : 20.0f);
        EXPECT_FLOAT_EQ(quad[2].y, 35.0f);
        // The frame's v runs from 4/16 at the bottom to 0 at the top: a quarter of the way up.
        EXPECT_FLOAT_EQ(quad[0].v, gap ? 0.25f : 0.1875f);
        EXPECT_FLOAT_EQ(quad[2].v, 0.0f);
        EXPECT_EQ(items[at].texture, nullptr);
        EXPECT_EQ(items[at++].quadCount, 2u);
        EXPECT_EQ(items[at].texture, atlas_) << "drawn after the layers";
        EXPECT_EQ(items[at].quadCount, 1u);
    }
}

// Opaque rows that stand on the earth across the whole width (the hills' bands) cover what lies
// behind them too, and a band standing on those rows covers more: all of it is left out.
TEST_F(RendererTest, OpaqueRowsStandingOnWhatIsCoveredCoverMore)
{
    struct Band {
        float bottom, top, right;
    };
    struct Case {
        const char* name;
        std::vector<Band> far;   // a batch of its own, drawn first
        std::vector<Band> near;  // the next batch (both are opaque)
        float skyFrom;           // where the sky behind them starts to be drawn
        float farFrom;
    };
    const Case cases[] = {
        {"hills stand on the earth", {}, {{15, 50, 160}, {15, 50, 320}}, 50, 0},
        {"hills above the earth", {}, {{25, 50, 160}, {25, 50, 320}}, 20, 0},
        {"hills not across the width", {}, {{15, 50, 150}}, 20, 0},
        {"a band on the hills", {{40, 70, 320}}, {{15, 50, 320}}, 70, 50},
        {"both bands in the hills' batch", {}, {{40, 70, 320}, {15, 50, 320}}, 70, 0},
    };
    const auto quad = [](float bottom, float top, float left, float right) {
        const Color4B white(255, 255, 255, 255);
        return std::array<Vertex, 4>{Vertex{left, bottom, white, 0.0f, 1.0f}, Vertex{right, bottom, white, 1.0f, 1.0f},
                                     Vertex{left, top, white, 0.0f, 0.0f}, Vertex{right, top, white, 1.0f, 0.0f}};
    };
    GLProgram* textured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
    GLProgram* coloured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
    Texture2D* sky = makeTexture("sky");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(sky, textured, BlendFunc::ALPHA_PREMULTIPLIED, quad(0, 100, 0, 320).data());
        const auto addBands = [&](Texture2D* texture, const std::vector<Band>& bands) {
            float left = 0;
            for (const Band& b : bands) {
                renderer_.addQuad(texture, textured, BlendFunc::DISABLED, quad(b.bottom, b.top, left, b.right).data());
                left = b.right < 320 && b.right > left ? b.right : 0;
            }
        };
        addBands(other_, c.far);
        addBands(atlas_, c.near);
        renderer_.addQuad(nullptr, coloured, BlendFunc::DISABLED, quad(0, 20, 0, 320).data());  // the earth
        renderer_.endFrame();
        const auto& items = renderer_.getDrawItems();
        const auto& vertices = renderer_.getVertices();
        ASSERT_EQ(items[0].texture, sky);
        EXPECT_EQ(vertices[items[0].firstQuad * 4].y, c.skyFrom);
        EXPECT_EQ(vertices[items[0].firstQuad * 4 + 2].y, 100.0f);
        if (!c.far.empty()) {
            ASSERT_EQ(items[1].texture, other_);
            EXPECT_EQ(vertices[items[1].firstQuad * 4].y, c.farFrom);
        }
    }
}

// Two opaque pictures of one texture kept apart by a blended one between them: once the earth in
// front covers that one, the second joins the first's batch, in its place in the drawing order.
TEST_F(RendererTest, BatchesKeptApartByWhatIsCoveredJoin)
{
    struct Case {
        const char* name;
        float earthTop;  // the opaque layer standing on the bottom edge
        bool pixels;
        std::size_t items;
    };
    const Case cases[] = {
        {"what stood between is covered", 16, true, 2},
        {"it still shows above the earth", 5, true, 4},
        {"no pixels drawn: nothing is covered", 16, false, 4},
    };
    const auto quad = [](float bottom, float top) {
        const Color4B white(255, 255, 255, 255);
        return std::array<Vertex, 4>{Vertex{0, bottom, white, 0.0f, 1.0f}, Vertex{320, bottom, white, 1.0f, 1.0f},
                                     Vertex{0, top, white, 0.0f, 0.0f}, Vertex{320, top, white, 1.0f, 0.0f}};
    };
    NullRenderBackend headless;
    GLProgram* textured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
    GLProgram* coloured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_.setBackend(c.pixels ? static_cast<RenderBackend*>(&backend_) : &headless);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(atlas_, textured, BlendFunc::DISABLED, quad(20, 60).data());
        renderer_.addQuad(other_, textured, BlendFunc::ALPHA_PREMULTIPLIED, quad(0, 15).data());  // a soft edge
        renderer_.addQuad(atlas_, textured, BlendFunc::DISABLED, quad(10, 40).data());            // over that edge
        renderer_.addQuad(nullptr, coloured, BlendFunc::DISABLED, quad(0, c.earthTop).data());
        renderer_.endFrame();
        const auto& items = renderer_.getDrawItems();
        ASSERT_EQ(items.size(), c.items);
        if (c.items != 2) continue;
        EXPECT_EQ(items[0].texture, atlas_);
        ASSERT_EQ(items[0].quadCount, 2u);
        const Vertex* q = &renderer_.getVertices()[items[0].firstQuad * 4];
        EXPECT_EQ(q[0].y, 40.0f) << "the first picture first, above what the second, on the earth, covers";
        EXPECT_EQ(q[4].y, 16.0f) << "then the second, cut at the earth";
        EXPECT_EQ(q[6].y, 40.0f);
        EXPECT_EQ(items[1].texture, nullptr) << "the earth last";
        EXPECT_EQ(renderer_.getQuadCount(), 3u);
    }
}

// A colour fill next to a batch whose texture has a white patch draws from that patch in the
// batch (the earth with the road and the bicycle), after it has covered what lies under it.
TEST_F(RendererTest, ColourFillsJoinTheBatchNextToThemThroughItsWhitePatch)
{
    struct Case {
        const char* name;
        bool white;  // the atlas has a white patch
        BlendFunc fillBlend;
        uint8_t fillAlpha;
        BlendFunc spritesBlend;
        bool joins;
    };
    const BlendFunc blended = BlendFunc::ALPHA_PREMULTIPLIED;
    const BlendFunc opaque = BlendFunc::DISABLED;
    const Case cases[] = {
        {"opaque fill before blended sprites", true, opaque, 255, blended, true},
        {"blended fill before blended sprites", true, blended, 128, blended, true},
        {"opaque fill before opaque art", true, opaque, 255, opaque, true},
        {"blended fill before opaque art", true, blended, 128, opaque, false},
        {"fill of see-through colour that replaces", true, opaque, 128, blended, false},
        {"no white patch", false, opaque, 255, blended, false},
    };
    const auto quad = [](float bottom, float top, uint8_t alpha, float right = 320) {
        const Color4B c(alpha, alpha / 2, 0, alpha);
        return std::array<Vertex, 4>{Vertex{0, bottom, c, 0.0f, 1.0f}, Vertex{right, bottom, c, 1.0f, 1.0f},
                                     Vertex{0, top, c, 0.0f, 0.0f}, Vertex{right, top, c, 1.0f, 0.0f}};
    };
    GLProgram* textured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
    GLProgram* coloured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D* atlas = makeTexture("sprites");
        if (c.white) atlas->setWhiteTexel(2.0f, 4.0f);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(other_, textured, opaque, quad(0, 100, 255).data());  // the sky, half under the earth
        renderer_.addQuad(nullptr, coloured, c.fillBlend, quad(0, 50, c.fillAlpha).data());
        renderer_.addQuad(atlas, textured, c.spritesBlend, quad(40, 60, 255, 100).data());
        renderer_.endFrame();
        const auto& items = renderer_.getDrawItems();
        const auto& vertices = renderer_.getVertices();
        ASSERT_EQ(items.size(), c.joins ? 2u : 3u);
        const Vertex* sky = &vertices[items[0].firstQuad * 4];
        EXPECT_EQ(sky[0].y, c.fillBlend == opaque ? 50.0f : 0.0f) << "a fill that replaces covers the sky under it";
        if (!c.joins) {
            EXPECT_EQ(items[1].texture, nullptr);
            continue;
        }
        ASSERT_EQ(items[1].texture, atlas);
        ASSERT_EQ(items[1].quadCount, 2u);
        EXPECT_EQ(items[1].blend, c.spritesBlend);
        const Vertex* fill = &vertices[items[1].firstQuad * 4];
        EXPECT_EQ(fill[0].y, 0.0f) << "the fill first";
        EXPECT_EQ(fill[4].y, 40.0f) << "then the sprite";
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(fill[k].u, 2.0f / static_cast<float>(atlas->getPixelsWide()));
            EXPECT_FLOAT_EQ(fill[k].v, 4.0f / static_cast<float>(atlas->getPixelsHigh()));
            EXPECT_EQ(fill[k].color.a, c.fillAlpha) << "its own colour";
        }
    }
}

// Where opaque layers cover the whole screen, no pixel shows the clear colour: it takes the colour
// of the earth under the earth's lowest top, and those rows are not drawn.
TEST_F(RendererTest, TheEarthUnderAScreenCoveredOpaquelyIsTheClearColour)
{
    enum class Change { None, SkyBlended, SkyShort, TwoColours, EarthPicture, TurnedQuadUnder, CustomUnder, Headless };
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"the sky and the earth cover the screen", Change::None},
        {"the sky is blended (a cross-fade)", Change::SkyBlended},
        {"the sky stops short of the top", Change::SkyShort},
        {"the earth in two colours", Change::TwoColours},
        {"the earth is a picture", Change::EarthPicture},
        {"a turned quad reaches under the earth's top", Change::TurnedQuadUnder},
        {"a custom command before the earth", Change::CustomUnder},
        {"no pixels drawn", Change::Headless},
    };
    const Color4B earth(129, 67, 0, 255);
    const Color4B white(255, 255, 255, 255);
    const auto quad = [](float bottom, float top, float left, float right, const Color4B& c) {
        return std::array<Vertex, 4>{Vertex{left, bottom, c, 0.0f, 1.0f}, Vertex{right, bottom, c, 1.0f, 1.0f},
                                     Vertex{left, top, c, 0.0f, 0.0f}, Vertex{right, top, c, 1.0f, 0.0f}};
    };
    NullRenderBackend headless;
    GLProgram* textured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
    GLProgram* coloured = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_.setBackend(c.change == Change::Headless ? static_cast<RenderBackend*>(&headless) : &backend_);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(other_, textured,
                          c.change == Change::SkyBlended ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::DISABLED,
                          quad(0, c.change == Change::SkyShort ? 470 : 480, 0, 320, white).data());
        if (c.change == Change::TurnedQuadUnder) {
            const Vertex turned[4] = {Vertex{100, 5, white, 0, 1}, Vertex{120, 25, white, 1, 1},
                                      Vertex{80, 25, white, 0, 0}, Vertex{100, 45, white, 1, 0}};
            renderer_.addQuad(atlas_, textured, BlendFunc::ALPHA_PREMULTIPLIED, turned);
        }
        if (c.change == Change::CustomUnder) renderer_.addCustom(CustomCommand{Mat4::identity(), [](const Mat4&) {}});
        const bool picture = c.change == Change::EarthPicture;
        const Color4B right = c.change == Change::TwoColours ? Color4B(120, 60, 0, 255) : earth;
        renderer_.addQuad(picture ? atlas_ : nullptr, picture ? textured : coloured, BlendFunc::DISABLED,
                          quad(-10, 40, 0, 160, earth).data());
        renderer_.addQuad(picture ? atlas_ : nullptr, picture ? textured : coloured, BlendFunc::DISABLED,
                          quad(-10, 60, 160, 320, right).data());
        renderer_.addQuad(atlas_, textured, BlendFunc::ALPHA_PREMULTIPLIED, quad(20, 30, 50, 70, white).data());
        renderer_.endFrame();

        const bool clears = c.change == Change::None;
        EXPECT_EQ(renderer_.getClearColour(), clears ? earth : Color4B::BLACK);
        const auto& vertices = renderer_.getVertices();
        std::vector<const Vertex*> earthQuads;
        bool spriteKept = false;
        for (std::size_t q = 0; q < vertices.size(); q += 4) {
            if (vertices[q].color.b == 0) earthQuads.push_back(&vertices[q]);  // the only colour without blue
            spriteKept = spriteKept || (vertices[q].y == 20.0f && vertices[q].x == 50.0f);
        }
        EXPECT_TRUE(spriteKept) << "what is drawn over the earth stays";
        if (clears) {
            ASSERT_EQ(earthQuads.size(), 1u) << "the lower piece of earth is all clear colour";
            EXPECT_EQ(earthQuads[0][0].x, 160.0f);
            EXPECT_EQ(earthQuads[0][0].y, 40.0f) << "the higher one is drawn above the lower's top only";
            EXPECT_EQ(earthQuads[0][2].y, 60.0f);
        } else {
            EXPECT_EQ(earthQuads.size(), 2u);
        }
    }
}

TEST_F(RendererTest, DrawOrderIsPaintersOrderWithNegativeZFirst)
{
    Texture2D* textures[] = {makeTexture("t0"), makeTexture("t1"), makeTexture("t2"), makeTexture("t3"),
                             makeTexture("t4")};
    Sprite* parent = spriteOf(textures[2]);
    Sprite* behind = spriteOf(textures[1]);
    Sprite* furtherBehind = spriteOf(textures[0]);
    Sprite* front = spriteOf(textures[3]);
    Sprite* frontChild = spriteOf(textures[4]);
    Sprite* hidden = spriteOf(atlas_);
    hidden->addChild(spriteOf(atlas_));
    hidden->setVisible(false);
    parent->addChild(front, 1);
    parent->addChild(behind, -1);
    parent->addChild(furtherBehind, -2);
    parent->addChild(hidden, 0);
    front->addChild(frontChild, 0);
    parent->setPosition(100.0f, 100.0f);  // children at the parent's corner, on the screen
    Node* root = Node::create();
    root->addChild(parent);

    drawFrame(root);
    ASSERT_EQ(renderer_.getBatchCount(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(renderer_.getDrawItems()[i].texture, textures[i]) << "item " << i;

    // The event dispatcher reads the same order: later drawn, higher.
    EXPECT_LT(furtherBehind->getVisitOrder(), behind->getVisitOrder());
    EXPECT_LT(behind->getVisitOrder(), parent->getVisitOrder());
    EXPECT_LT(parent->getVisitOrder(), front->getVisitOrder());
    EXPECT_LT(front->getVisitOrder(), frontChild->getVisitOrder());
    EXPECT_LT(hidden->getVisitOrder(), furtherBehind->getVisitOrder());
}

TEST_F(RendererTest, SteadyFramesReuseTheirStorage)
{
    Node* root = Node::create();
    for (int i = 0; i < 50; ++i) root->addChild(spriteOf(i % 3 ? atlas_ : other_, i));
    drawFrame(root);
    const Vertex* vertices = renderer_.getVertices().data();
    const DrawItem* items = renderer_.getDrawItems().data();
    const std::size_t vertexCapacity = renderer_.getVertices().capacity();
    for (int frame = 0; frame < 3; ++frame) {
        drawFrame(root);
        EXPECT_EQ(renderer_.getVertices().data(), vertices);
        EXPECT_EQ(renderer_.getDrawItems().data(), items);
        EXPECT_EQ(renderer_.getVertices().capacity(), vertexCapacity);
    }
}

TEST_F(RendererTest, ColourLayerQuadIsPremultipliedAndUntextured)
{
    LayerColor* layer = LayerColor::create(Color4B(200, 100, 50, 128), 30, 20);
    layer->setPosition(5, 6);
    drawFrame(layer);
    ASSERT_EQ(renderer_.getQuadCount(), 1u);
    const DrawItem& item = renderer_.getDrawItems()[0];
    EXPECT_EQ(item.texture, nullptr);
    EXPECT_EQ(item.program, GLProgram::getBuiltin(GLProgram::SHADER_POSITION_COLOR));
    const Vertex& topRight = renderer_.getVertices()[3];
    EXPECT_EQ(topRight.color, Color4B(100, 50, 25, 128));
    EXPECT_FLOAT_EQ(topRight.x, 35.0f);
    EXPECT_FLOAT_EQ(topRight.y, 26.0f);

    layer->setOpacity(0);
    drawFrame(layer);
    EXPECT_EQ(renderer_.getQuadCount(), 0u);
}

TEST_F(RendererTest, TexturesPremultiplyAndHaveUniqueIds)
{
    Texture2D* straight = Texture2D::createWithPixels(1, 1, {200, 100, 50, 128}, "straight");
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->getPixels(), (std::vector<uint8_t>{100, 50, 25, 128}));
    Texture2D* ready = Texture2D::createWithPremultipliedPixels(1, 1, {100, 50, 25, 128}, "ready");
    EXPECT_EQ(ready->getPixels(), (std::vector<uint8_t>{100, 50, 25, 128}));
    EXPECT_NE(straight->getId(), ready->getId());
    EXPECT_EQ(Texture2D::createWithPixels(2, 2, {1, 2, 3, 4}, "short"), nullptr);

    // 16 x 16 pixels at the game's scale 2.
    EXPECT_EQ(makeTexture("scaled")->getContentSize(), Size(8, 8));
}

TEST_F(RendererTest, ShaderProgramsFromFiles)
{
    for (const char* name : {GLProgram::SHADER_POSITION_TEXTURE_COLOR, GLProgram::SHADER_POSITION_COLOR,
                             GLProgram::SHADER_POSITION_U_COLOR}) {
        GLProgram* builtin = GLProgram::getBuiltin(name);
        ASSERT_NE(builtin, nullptr) << name;
        EXPECT_TRUE(builtin->isLinked()) << name;
        EXPECT_EQ(builtin->getAttributeLocations().at(GLProgram::ATTRIBUTE_NAME_POSITION),
                  GLProgram::VERTEX_ATTRIB_POSITION);
    }

    const std::string dir = ::testing::TempDir();  // ends with '/'
    const std::string vsh = dir + "renderer_test.vsh", fsh = dir + "renderer_test.fsh";
    std::ofstream(vsh) << "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
    std::ofstream(fsh) << "void main() { gl_FragColor = vec4(1.0); }\n";
    GLProgram* program = GLProgram::createWithFilenames(vsh, fsh);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getVertexSource().find("a_position"), std::string::npos);
    EXPECT_NE(program->getFragmentSource().find("gl_FragColor"), std::string::npos);
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
    EXPECT_TRUE(program->link());
    EXPECT_EQ(program->getAttributeLocations().at(GLProgram::ATTRIBUTE_NAME_COLOR), GLProgram::VERTEX_ATTRIB_COLOR);

    EXPECT_EQ(GLProgram::createWithFilenames(vsh, dir + "missing.fsh"), nullptr);
    EXPECT_EQ(GLProgram::createWithFilenames(dir + "missing.vsh", fsh), nullptr);
}

TEST_F(RendererTest, QuadsShowingTexelsOneToOneOnWholePixelsArePixelExact)
{
    // A 16 x 16 texture; the grid has two pixels to the point. Corners: x0, x1, y0, y1 in points,
    // u0, u1, v0 (bottom), v1 (top) in texels.
    struct Case {
        const char* what;
        float x0, x1, y0, y1, u0, u1, v0, v1;
        bool exact;
    };
    const Case cases[] = {
        {"one texel per pixel", 0, 4, 0, 4, 0, 8, 8, 0, true},
        {"shifted by whole texels", 1, 5, 10, 14, 4, 12, 16, 8, true},
        {"mirrored", 0, 4, 0, 4, 8, 0, 8, 0, true},
        {"half a pixel off", 0.25f, 4.25f, 0, 4, 0, 8, 8, 0, false},
        {"magnified", 0, 8, 0, 8, 0, 8, 8, 0, false},
        {"cut on a fraction of a pixel, mapping kept", 0, 4, 0.3f, 4, 0, 8, 7.4f, 0, true},
    };
    GridBackend grid;
    for (const bool onGrid : {true, false}) {
        if (onGrid) {
            renderer_.setBackend(&grid);
        } else {
            renderer_.setBackend(&backend_);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (onGrid ? "" : ", backend without a grid"));
            renderer_.beginFrame(kDesign);
            const Color4B white(255, 255, 255, 255);
            const Vertex quad[4] = {{c.x0, c.y0, white, c.u0 / 16, c.v0 / 16},
                                    {c.x1, c.y0, white, c.u1 / 16, c.v0 / 16},
                                    {c.x0, c.y1, white, c.u0 / 16, c.v1 / 16},
                                    {c.x1, c.y1, white, c.u1 / 16, c.v1 / 16}};
            renderer_.addQuad(atlas_, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quad);
            ASSERT_EQ(renderer_.getBatchCount(), 1u);
            EXPECT_EQ(renderer_.getDrawItems()[0].pixelExact, onGrid && c.exact);
        }
    }
    const Color4B white(255, 255, 255, 255);
    const Vertex turned[4] = {
        {0, 0, white, 0, 0}, {4, 0, white, 0, 0.5f}, {0, 4, white, 0.5f, 0}, {4, 4, white, 0.5f, 0.5f}};
    renderer_.setBackend(&grid);
    renderer_.beginFrame(kDesign);
    renderer_.addQuad(atlas_, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, turned);
    EXPECT_FALSE(renderer_.getDrawItems()[0].pixelExact) << "a frame stored turned";
}

// Tiles laid end to end overlap by a rounding error where their transforms round differently: an
// overlap that holds no pixel centre keeps nothing apart.
TEST_F(RendererTest, ARoundingOverlapWithNoPixelInItDoesNotKeepBatchesApart)
{
    struct Case {
        const char* what;
        bool grid;
        float seam;       // where the first tile and the picture on it end
        float nextStart;  // where the second tile starts
        std::size_t batches;
    };
    const Case cases[] = {
        {"no pixel centre in the overlap", true, 82.0005f, 81.9999f, 2},
        {"a pixel centre in it", true, 82.2503f, 82.2497f, 3},
        {"no grid to tell", false, 82.0005f, 81.9999f, 3},
    };
    const auto quad = [](float left, float right) {
        const Color4B white(255, 255, 255, 255);
        return std::array<Vertex, 4>{Vertex{left, 0, white, 0, 1}, Vertex{right, 0, white, 1, 1},
                                     Vertex{left, 100, white, 0, 0}, Vertex{right, 100, white, 1, 0}};
    };
    GridBackend grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer_.setBackend(c.grid ? static_cast<RenderBackend*>(&grid) : &backend_);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(atlas_, nullptr, BlendFunc::DISABLED, quad(0, c.seam).data());
        renderer_.addQuad(other_, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, quad(10, c.seam).data());
        renderer_.addQuad(atlas_, nullptr, BlendFunc::DISABLED, quad(c.nextStart, 164).data());
        renderer_.endFrame();
        ASSERT_EQ(renderer_.getBatchCount(), c.batches);
        EXPECT_EQ(renderer_.getDrawItems()[0].quadCount, c.batches == 2 ? 2u : 1u);
    }
}

// What a drawing backend gets of a quad that reaches past the 320 x 480 screen: the part on it,
// with texture coordinates that show the same texels there; anything else as it came.
TEST_F(RendererTest, AQuadReachingPastTheScreenIsCutToItForABackendThatDrawsPixels)
{
    using Quad = std::array<Vertex, 4>;
    const Color4B white(255, 255, 255, 255);
    const Color4B red(255, 0, 0, 255);
    // Corners bottom-left, bottom-right, top-left, top-right at x0..x1, y0..y1.
    const auto box = [](float x0, float y0, float x1, float y1, Color4B top, std::array<float, 8> uv) {
        return Quad{Vertex{x0, y0, top, uv[0], uv[1]}, Vertex{x1, y0, top, uv[2], uv[3]},
                    Vertex{x0, y1, top, uv[4], uv[5]}, Vertex{x1, y1, top, uv[6], uv[7]}};
    };
    const auto upright = [&](float x0, float y0, float x1, float y1, std::array<float, 8> uv) {
        return box(x0, y0, x1, y1, white, uv);
    };
    struct Case {
        const char* what;
        Quad given;
        bool drawing;
        Quad expected;
    };
    const Quad turned{Vertex{160, -40, white, 0, 1}, Vertex{240, 40, white, 1, 1}, Vertex{80, 40, white, 0, 0},
                      Vertex{160, 120, white, 1, 0}};
    Quad twoColours = upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0});
    twoColours[2].color = twoColours[3].color = red;
    const Case cases[] = {
        {"past the left and the bottom", upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0}), true,
         upright(0, 0, 120, 80, {0.25f, 0.8f, 1, 0.8f, 0.25f, 0, 1, 0})},
        {"past the right and the top", upright(200, 400, 400, 560, {0, 1, 1, 1, 0, 0, 1, 0}), true,
         upright(200, 400, 320, 480, {0, 1, 0.6f, 1, 0, 0.5f, 0.6f, 0.5f})},
        {"mirrored: u runs backwards", upright(-40, -20, 120, 80, {1, 1, 0, 1, 1, 0, 0, 0}), true,
         upright(0, 0, 120, 80, {0.75f, 0.8f, 0, 0.8f, 0.75f, 0, 0, 0})},
        {"a frame turned in its atlas: u runs up", upright(-40, -20, 120, 80, {0, 0, 0, 1, 1, 0, 1, 1}), true,
         upright(0, 0, 120, 80, {0.2f, 0.25f, 0.2f, 1, 1, 0.25f, 1, 1})},
        {"colours running across it", twoColours, true, twoColours},
        {"turned on the screen", turned, true, turned},
        {"a backend that draws no pixels", upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0}), false,
         upright(-40, -20, 120, 80, {0, 1, 1, 1, 0, 0, 1, 0})},
    };
    NullRenderBackend headless;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer_.setBackend(c.drawing ? static_cast<RenderBackend*>(&backend_) : &headless);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(atlas_, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, c.given.data());
        renderer_.endFrame();
        ASSERT_EQ(renderer_.getVertices().size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Vertex& got = renderer_.getVertices()[static_cast<std::size_t>(i)];
            const Vertex& want = c.expected[static_cast<std::size_t>(i)];
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.u, want.u);
            EXPECT_FLOAT_EQ(got.v, want.v);
            EXPECT_EQ(got.color, want.color);
        }
    }
}

// A picture of half the screen that maps texels to pixels keeps a batch of its own, which takes
// only such quads; smaller ones join any batch and leave it exact only if all its quads are.
TEST_F(RendererTest, OnlyLargePixelExactQuadsKeepApartFromTheirTexturesBatch)
{
    GridBackend grid;
    renderer_.setBackend(&grid);
    const Color4B white(255, 255, 255, 255);
    struct Art {
        float x, w, h;
        bool exact;
    };
    // Side by side, never overlapping: only exactness can keep them apart.
    const auto quadOf = [&](const Art& a) {
        const float u = (a.exact ? 2 * a.w : a.w) / 512;  // magnified twice when not exact
        const float v = (a.exact ? 2 * a.h : a.h) / 1024;
        return std::array<Vertex, 4>{Vertex{a.x, 0, white, 0, v}, Vertex{a.x + a.w, 0, white, u, v},
                                     Vertex{a.x, a.h, white, 0, 0}, Vertex{a.x + a.w, a.h, white, u, 0}};
    };
    Texture2D* big = Texture2D::createWithPixels(512, 1024, std::vector<uint8_t>(512 * 1024 * 4, 255), "big");
    const Art smallInexact{200, 10, 10, false};
    const Art smallExact{0, 10, 10, true};
    const Art halfExact{0, 160, 480, true};
    struct Case {
        const char* what;
        BlendFunc blend;
        Art first, second;
        std::vector<bool> exactBatches;
    };
    const Case cases[] = {
        {"small opaque exact art", BlendFunc::DISABLED, smallInexact, smallExact, {false}},
        {"small blended exact art", BlendFunc::ALPHA_PREMULTIPLIED, smallInexact, smallExact, {false}},
        {"opaque exact art of half the screen", BlendFunc::DISABLED, smallInexact, halfExact, {false, true}},
        {"blended exact art of half the screen",
         BlendFunc::ALPHA_PREMULTIPLIED,
         smallInexact,
         halfExact,
         {false, true}},
        {"small exact art after a picture kept apart", BlendFunc::DISABLED, halfExact, {200, 10, 10, true}, {true}},
        {"small inexact art after a picture kept apart", BlendFunc::DISABLED, halfExact, smallInexact, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer_.beginFrame(kDesign);
        renderer_.addQuad(big, nullptr, c.blend, quadOf(c.first).data());
        renderer_.addQuad(big, nullptr, c.blend, quadOf(c.second).data());
        ASSERT_EQ(renderer_.getBatchCount(), c.exactBatches.size());
        for (std::size_t i = 0; i < c.exactBatches.size(); ++i) {
            EXPECT_EQ(renderer_.getDrawItems()[i].pixelExact, c.exactBatches[i]) << "batch " << i;
        }
    }
}

// A blended quad over the opaque one just before it, on its columns and at least its rows (a
// cross-fade), is drawn in the same pass. What either has beyond the rows in common joins the pass
// with a clear partner, unless that would change the order: the upper one's rest over opaque art, or
// over something drawn between the two.
TEST_F(RendererTest, BlendedQuadsExactlyOverTheBatchBeforeShareItsPass)
{
    struct Case {
        const char* name;
        float overBottom, overTop;  // the upper quads' rows; the lower ones' are 10 to belowTop
        float overLeft;             // the lower ones' columns start at 0
        BlendFunc belowBlend;
        float belowTop;
        int tiles;      // quads side by side in each of the two batches
        float between;  // the height of a small quad of a third texture drawn between the two, or 0
        bool pixels;    // the backend draws pixels
        std::size_t items;
        bool fused;
    };
    const BlendFunc opaque = BlendFunc::DISABLED;
    const BlendFunc blended = BlendFunc::ALPHA_PREMULTIPLIED;
    const Case cases[] = {
        {"same rectangle", 10, 90, 0, opaque, 90, 1, 0, true, 1, true},
        {"taller: its ends stay blended, after the opaque pass", 0, 100, 0, opaque, 90, 1, 0, true, 2, true},
        {"shorter: the lower one's ends join the pass", 20, 80, 0, opaque, 90, 1, 0, true, 1, true},
        {"other columns", 10, 90, 1, opaque, 90, 1, 0, true, 2, false},
        {"lower one blended", 10, 90, 0, blended, 90, 1, 0, true, 1, true},
        {"lower one blended and small", 10, 30, 0, blended, 30, 1, 0, true, 2, false},
        {"bands of two tiles, the upper taller", 10, 100, 0, blended, 90, 2, 0, true, 1, true},
        {"bands of two tiles, the upper lower", 10, 70, 0, blended, 90, 2, 0, true, 1, true},
        {"no rows in common", 90, 100, 0, blended, 90, 1, 0, true, 2, false},
        {"other columns in the second tile", 10, 90, 1, blended, 90, 2, 0, true, 2, false},
        {"something on it between", 10, 90, 0, opaque, 90, 1, 50, true, 3, false},
        {"something beside it between", 10, 90, 0, opaque, 90, 1, 91, true, 2, true},
        {"something between on the upper one's rest: drawn after it", 10, 100, 0, blended, 90, 1, 92, true, 3, true},
        {"something between off the upper one's rest", 10, 100, 0, blended, 90, 1, 200, true, 2, true},
        {"no pixels drawn", 10, 90, 0, opaque, 90, 1, 0, false, 2, false},
        {"taller than the screen: the rows above it draw nothing", 10, 520, 0, opaque, 480, 1, 0, true, 1, true},
        {"taller than the screen, the lower one shorter", 10, 520, 0, opaque, 470, 1, 0, true, 2, true},
    };
    const auto quad = [](float left, float bottom, float right, float top, uint8_t alpha) {
        const Color4B color(alpha, alpha, alpha, alpha);
        return std::array<Vertex, 4>{Vertex{left, bottom, color, 0.0f, 1.0f}, Vertex{right, bottom, color, 1.0f, 1.0f},
                                     Vertex{left, top, color, 0.0f, 0.0f}, Vertex{right, top, color, 1.0f, 0.0f}};
    };
    NullRenderBackend headless;
    Texture2D* third = makeTexture("third");
    GLProgram* builtin = GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_.setBackend(c.pixels ? static_cast<RenderBackend*>(&backend_) : &headless);
        renderer_.beginFrame(kDesign);
        const float tileWidth = 320.0f / static_cast<float>(c.tiles);
        for (int t = 0; t < c.tiles; ++t) {
            renderer_.addQuad(atlas_, builtin, c.belowBlend,
                              quad(t * tileWidth, 10, (t + 1) * tileWidth, c.belowTop, 255).data());
        }
        if (c.between > 0.0f) {
            renderer_.addQuad(third, builtin, blended, quad(0, c.between, 5, c.between + 5, 255).data());
        }
        for (int t = 0; t < c.tiles; ++t) {
            // Only the last tile is shifted.
            const float left = t * tileWidth + (t == c.tiles - 1 ? c.overLeft : 0.0f);
            renderer_.addQuad(other_, builtin, blended,
                              quad(left, c.overBottom, (t + 1) * tileWidth, c.overTop, 100).data());
        }
        renderer_.endFrame();
        const auto& items = renderer_.getDrawItems();
        ASSERT_EQ(items.size(), c.items);
        EXPECT_EQ(items[0].overTexture, c.fused ? other_ : nullptr);
        if (!c.fused) continue;
        EXPECT_EQ(items[0].program, GLProgram::getBuiltin(GLProgram::SHADER_POSITION_TEXTURE_COLOR_OVER));
        EXPECT_EQ(items[0].blend, c.belowBlend);
        ASSERT_GE(items[0].quadCount, static_cast<uint32_t>(c.tiles));
        const float span = c.overTop - c.overBottom;
        const float from = std::max(10.0f, c.overBottom);
        const float to = std::min(c.belowTop, c.overTop);
        for (int t = 0; t < c.tiles; ++t) {
            const Vertex* both = &renderer_.getVertices()[(items[0].firstQuad + t) * 4];
            const Vertex* over = &renderer_.getVertices()[(items[0].overQuad + t) * 4];
            EXPECT_EQ(both[0].x, t * tileWidth);
            EXPECT_EQ(both[0].y, from);
            EXPECT_EQ(both[2].y, to);
            for (int corner = 0; corner < 4; ++corner) {
                EXPECT_EQ(over[corner].x, both[corner].x);
                EXPECT_EQ(over[corner].y, both[corner].y);
                EXPECT_EQ(over[corner].color, Color4B(100, 100, 100, 100));
                // v runs from 1 at the upper quad's bottom to 0 at its top, and likewise for the lower one.
                EXPECT_FLOAT_EQ(over[corner].v, (c.overTop - both[corner].y) / span);
                EXPECT_FLOAT_EQ(both[corner].v, (c.belowTop - both[corner].y) / (c.belowTop - 10.0f));
            }
        }
        if (c.between > 0.0f) {
            EXPECT_EQ(items[1].texture, third) << "drawn after the pair";
        }
        // What each has beyond the rows in common: after the pair's common rows in its pass, or in a
        // batch of its own after the pair with its own texture and blend.
        uint32_t joined = 0;
        const auto expectRest = [&](const Texture2D* texture, bool upper, float bottom, float top) {
            // Only the rows on the screen.
            std::vector<std::pair<float, float>> rows;
            if (bottom < from) rows.emplace_back(bottom, from);
            if (std::min(top, kDesign.height) > to) rows.emplace_back(to, std::min(top, kDesign.height));
            const auto found = std::find_if(items.begin() + 1, items.end(),
                                            [texture](const DrawItem& item) { return item.texture == texture; });
            std::vector<const Vertex*> quads;
            if (found != items.end()) {
                EXPECT_EQ(found->blend, upper ? blended : c.belowBlend);
                for (uint32_t q = 0; q < found->quadCount; ++q) {
                    quads.push_back(&renderer_.getVertices()[(found->firstQuad + q) * 4]);
                }
            } else {
                for (uint32_t q = static_cast<uint32_t>(c.tiles); q < items[0].quadCount; ++q) {
                    const Vertex* both = &renderer_.getVertices()[(items[0].firstQuad + q) * 4];
                    const Vertex* over = &renderer_.getVertices()[(items[0].overQuad + q) * 4];
                    const Vertex* own = upper ? over : both;
                    const Vertex* partner = upper ? both : over;
                    if (own[0].color.a == 0) continue;
                    for (int corner = 0; corner < 4; ++corner) {
                        EXPECT_EQ(partner[corner].color, Color4B(0, 0, 0, 0)) << "a clear partner";
                        EXPECT_EQ(partner[corner].x, own[corner].x);
                        EXPECT_EQ(partner[corner].y, own[corner].y);
                    }
                    quads.push_back(own);
                }
                joined += static_cast<uint32_t>(quads.size());
            }
            ASSERT_EQ(quads.size(), rows.size() * c.tiles);
            std::size_t at = 0;
            for (int t = 0; t < c.tiles; ++t) {
                for (const auto& [low, high] : rows) {
                    const Vertex* q = quads[at++];
                    EXPECT_EQ(q[0].x, t * tileWidth);
                    EXPECT_EQ(q[0].y, low);
                    EXPECT_EQ(q[2].y, high);
                    EXPECT_FLOAT_EQ(q[0].v, (top - q[0].y) / (top - bottom));
                    EXPECT_FLOAT_EQ(q[2].v, (top - q[2].y) / (top - bottom));
                }
            }
        };
        expectRest(atlas_, false, 10.0f, c.belowTop);
        expectRest(other_, true, c.overBottom, c.overTop);
        EXPECT_EQ(items[0].quadCount, static_cast<uint32_t>(c.tiles) + joined);
        if (c.between > 0.0f && items.size() == 3) {
            EXPECT_EQ(items[2].texture, other_) << "the upper one's rest after what lies between";
        }
    }
}

// A picture decoded only when kept: asking for a prefetch starts nothing until it is kept, so the
// decode happens where the pixels are first wanted; once kept, on the worker.
TEST_F(RendererTest, PictureDecodedOnlyWhenKeptStartsNoPrefetchUntilKept)
{
    ASSERT_TRUE(Texture2D::isWorkerEnabled());
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        auto decodedOn = std::make_shared<std::thread::id>();
        Texture2D* texture = Texture2D::createDeferred(
            4, 4,
            [decodedOn] {
                *decodedOn = std::this_thread::get_id();
                return Texture2D::Pixels{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255), {}};
            },
            "sometimes shown");
        texture->setDecodedOnlyWhenKept(true);
        if (kept) texture->keepResident(true);
        texture->prefetch();  // what a sprite made with it asks for
        ASSERT_FALSE(texture->loadPixels().empty());
        EXPECT_EQ(*decodedOn == std::this_thread::get_id(), !kept);
        if (kept) texture->keepResident(false);
    }
}
