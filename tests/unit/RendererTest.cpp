/*
 * Draws small node trees through a renderer and checks what reaches the backend: batch and quad
 * counts, draw order, vertex positions and colours. Most tests build a root node, pass it to the
 * fixture's drawFrame and read the renderer's lists for that frame, which the next drawFrame
 * replaces. A counting backend claims to draw pixels so that the renderer takes the path it would
 * take for a real screen. The last tests leave drawing aside and check textures, shader programs
 * and the thread on which a deferred picture is decoded.
 */
#include <gtest/gtest.h>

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

/// Counts as the null backend does, but draws pixels as far as the renderer can tell, and asks
/// for the cut to the screen.
class CountingDrawingBackend : public NullRenderBackend {
public:
    RenderCapabilities getCapabilities() const override { return {.drawsPixels = true, .cutsToScreen = true}; }
};

class RendererTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The renderer gets a plain pointer and does not own the backend.
        renderer_.setBackend(&backend_);
        atlas_ = makeTexture("atlas");
        other_ = makeTexture("other");
    }
    static Texture2D* makeTexture(const char* key)
    {
        return Texture2D::createWithPixels(16, 16, std::vector<uint8_t>(16 * 16 * 4, 255), key);
    }
    // The frames are the four 4 x 4 pixel columns of the texture's bottom or top row, picked by
    // the index modulo 4; index 5 gives x = 4. They differ only in texture coordinates, so sprites
    // of one texture can still share a batch.
    static Sprite* spriteOf(Texture2D* texture, int frameIndex = 0)
    {
        return Sprite::createWithSpriteFrame(SpriteFrame::create(
            texture, Rect(static_cast<float>(frameIndex % 4) * 4, 0, 4, 4), false, Vec2::ZERO, Size(4, 4)));
    }
    void drawFrame(Node* root)
    {
        // The visit records quads between begin and end, and the counts are read only after
        // endFrame has finished the frame.
        renderer_.beginFrame(kDesign);
        root->visit(&renderer_, Mat4::identity());
        renderer_.endFrame();
    }

    // Declared before the renderer, so it is destroyed after the object that points to it.
    CountingDrawingBackend backend_;
    Renderer renderer_;
    Texture2D* atlas_ = nullptr;
    Texture2D* other_ = nullptr;
};

/// Adds a custom command where it is drawn.
class CustomNode : public Node {
public:
    static CustomNode* create() { return createAutoreleased<CustomNode>(); }
    // Adding the command during the visit gives it its place among the quads drawn before and
    // after it.
    void draw(Renderer* renderer, const Mat4& transform) override
    {
        renderer->addCustom(CustomCommand{transform, [](const Mat4&) {}});
    }
};

}  // namespace

TEST_F(RendererTest, SpritesOfOneAtlasFormOneBatch)
{
    Node* root = Node::create();
    // All the sprites stand at the origin, where a quarter of each is on the screen, so none is
    // left out.
    for (int i = 0; i < 500; ++i) root->addChild(spriteOf(atlas_, i));
    drawFrame(root);
    ASSERT_EQ(renderer_.getBatchCount(), 1u);
    EXPECT_EQ(renderer_.getDrawItems()[0].quadCount, 500u);
    EXPECT_EQ(renderer_.getQuadCount(), 500u);
    EXPECT_EQ(backend_.getDrawCallsLastFrame(), 1);
    // Four vertices for each of the 500 quads.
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
    // Sprites without a position all lie on top of each other at the origin, so their order is
    // visible and must be kept. Only the cases that move sprites apart or off the screen allow a
    // join across another texture.
    const Case cases[] = {
        {"alternating textures",
         [](Node* root, Texture2D* a, Texture2D* b) {
             for (int i = 0; i < 10; ++i) root->addChild(spriteOf(i % 2 ? b : a));
         },
         10},
        {"alternating textures side by side: each texture's sprites join",
         [](Node* root, Texture2D* a, Texture2D* b) {
             for (int i = 0; i < 10; ++i) {
                 Sprite* sprite = spriteOf(i % 2 ? b : a);
                 // Sprites 2 points wide stand 10 apart and never overlap, so drawing all of one
                 // texture first leaves the picture unchanged.
                 sprite->setPosition(static_cast<float>(i) * 10.0f, 0.0f);
                 root->addChild(sprite);
             }
         },
         2},
        {"a sprite off the screen between two of another texture",
         [](Node* root, Texture2D* a, Texture2D* b) {
             root->addChild(spriteOf(a));
             Sprite* away = spriteOf(b);
             // Covers x from -101 to -99. Once it is dropped, its two neighbours follow each other
             // and join.
             away->setPosition(-100.0f, 0.0f);
             root->addChild(away);
             root->addChild(spriteOf(a));
         },
         1},
        {"a custom command between two sprites",
         [](Node* root, Texture2D* a, Texture2D*) {
             root->addChild(spriteOf(a));
             // The command counts as a batch and a draw call of its own and keeps the equal
             // sprites apart: 1 + 1 + 1.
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
             // Both layers are untextured, so they join into one batch between the two sprites and
             // the total is 3, not 4.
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
        // Each batch must cost exactly one draw call.
        EXPECT_EQ(backend_.getDrawCallsLastFrame(), static_cast<int>(c.batches));
    }
}

// Quads off the screen, and what opaque layers standing on the bottom edge across the whole
// width cover, are not drawn; quads reaching into such a band are cut at its lowest top.

// Quads wholly off the screen are not drawn, for every backend; the rest are, in their order.
TEST_F(RendererTest, OffScreenQuadsAreLeftOut)
{
    NullRenderBackend headless;
    // The casts give the list one common pointer type, which the two different classes would not
    // give by themselves.
    for (RenderBackend* backend : {static_cast<RenderBackend*>(&backend_), static_cast<RenderBackend*>(&headless)}) {
        renderer_.setBackend(backend);
        Node* root = Node::create();
        // In turn: off to the left, on the screen, above it, off to the right, below it, and in
        // the top right corner, where the sprite spans 318 .. 320 by 478 .. 480 and just fits.
        for (const Vec2 at : {Vec2(-10.0f, 100.0f), Vec2(50.0f, 5.0f), Vec2(100.0f, 490.0f), Vec2(330.0f, 10.0f),
                              Vec2(100.0f, -10.0f), Vec2(319.0f, 479.0f)}) {
            Sprite* sprite = spriteOf(atlas_);  // 2 x 2 points around its position
            sprite->setPosition(at);
            root->addChild(sprite);
        }
        drawFrame(root);
        ASSERT_EQ(renderer_.getQuadCount(), 2u);
        // The left edges of the two kept sprites, 50 - 1 and 319 - 1. Each quad has four vertices,
        // so the second begins at index 4.
        EXPECT_FLOAT_EQ(renderer_.getVertices()[0].x, 49.0f);
        EXPECT_FLOAT_EQ(renderer_.getVertices()[4].x, 318.0f);
    }
}

TEST_F(RendererTest, DrawOrderIsPaintersOrderWithNegativeZFirst)
{
    // The index of each texture is the place at which its sprite should be drawn. As they all
    // differ, no sprites join and each batch stands for one sprite.
    Texture2D* textures[] = {makeTexture("t0"), makeTexture("t1"), makeTexture("t2"), makeTexture("t3"),
                             makeTexture("t4")};
    Sprite* parent = spriteOf(textures[2]);
    Sprite* behind = spriteOf(textures[1]);
    Sprite* furtherBehind = spriteOf(textures[0]);
    Sprite* front = spriteOf(textures[3]);
    Sprite* frontChild = spriteOf(textures[4]);
    Sprite* hidden = spriteOf(atlas_);
    // A child of a hidden node must stay undrawn too, although it is visible itself.
    hidden->addChild(spriteOf(atlas_));
    hidden->setVisible(false);
    // Added out of z order on purpose, so the expected result depends on sorting and not on
    // insertion.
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
    // The hidden sprite has z 0 and would come after the two at negative z if it were visited.
    // Being skipped, it ranks below everything drawn.
    EXPECT_LT(hidden->getVisitOrder(), furtherBehind->getVisitOrder());
}

TEST_F(RendererTest, SteadyFramesReuseTheirStorage)
{
    Node* root = Node::create();
    for (int i = 0; i < 50; ++i) root->addChild(spriteOf(i % 3 ? atlas_ : other_, i));
    drawFrame(root);
    // Taken after the first frame, which may still grow the buffers. The same addresses later on
    // mean that nothing was reallocated.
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
    // Each channel is scaled by 128 / 255: 200 gives 100, 100 gives 50 and 50 gives 25, while
    // alpha stays.
    EXPECT_EQ(topRight.color, Color4B(100, 50, 25, 128));
    // The layer grows from its bottom left corner, so the top right is at 5 + 30 and 6 + 20.
    EXPECT_FLOAT_EQ(topRight.x, 35.0f);
    EXPECT_FLOAT_EQ(topRight.y, 26.0f);

    layer->setOpacity(0);
    drawFrame(layer);
    // A fully transparent layer records no quad at all.
    EXPECT_EQ(renderer_.getQuadCount(), 0u);
}

TEST_F(RendererTest, TexturesPremultiplyAndHaveUniqueIds)
{
    Texture2D* straight = Texture2D::createWithPixels(1, 1, {200, 100, 50, 128}, "straight");
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->getPixels(), (std::vector<uint8_t>{100, 50, 25, 128}));
    Texture2D* ready = Texture2D::createWithPremultipliedPixels(1, 1, {100, 50, 25, 128}, "ready");
    // Stored as given; multiplying a second time would turn the red of 100 into 50.
    EXPECT_EQ(ready->getPixels(), (std::vector<uint8_t>{100, 50, 25, 128}));
    EXPECT_NE(straight->getId(), ready->getId());
    // Four bytes are one pixel, but 2 x 2 pixels need 16, so creation is refused.
    EXPECT_EQ(Texture2D::createWithPixels(2, 2, {1, 2, 3, 4}, "short"), nullptr);

    // 16 x 16 pixels at the game's scale 2.
    EXPECT_EQ(makeTexture("scaled")->getContentSize(), Size(8, 8));
}

TEST_F(RendererTest, BuiltInProgramsAndProgramsFromSources)
{
    for (const char* name : {GLProgram::SHADER_POSITION_TEXTURE_COLOR, GLProgram::SHADER_POSITION_COLOR,
                             GLProgram::SHADER_POSITION_U_COLOR}) {
        GLProgram* builtin = GLProgram::getBuiltin(name);
        ASSERT_NE(builtin, nullptr) << name;
        EXPECT_TRUE(builtin->isLinked()) << name;
        // Uses at, which throws if the program has no such attribute instead of adding an empty
        // entry.
        EXPECT_EQ(builtin->getAttributeLocations().at(GLProgram::ATTRIBUTE_NAME_POSITION),
                  GLProgram::VERTEX_ATTRIB_POSITION);
    }

    GLProgram* program =
        GLProgram::createWithSources("attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
                                     "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->isBuiltin());
    EXPECT_NE(program->getVertexSource().find("a_position"), std::string::npos);
    EXPECT_NE(program->getFragmentSource().find("gl_FragColor"), std::string::npos);
    // Bound before linking, because GL applies attribute bindings at the next link.
    program->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
    EXPECT_TRUE(program->link());
    EXPECT_EQ(program->getAttributeLocations().at(GLProgram::ATTRIBUTE_NAME_COLOR), GLProgram::VERTEX_ATTRIB_COLOR);
    // Creation still returns a program here; the empty source shows up only as a failed link.
    EXPECT_FALSE(GLProgram::createWithSources("", "void main() {}")->link()) << "an empty source";
}

// A picture decoded only when kept: asking for a prefetch starts nothing until it is kept, so the
// decode happens where the pixels are first wanted; once kept, on the worker.
TEST_F(RendererTest, PictureDecodedOnlyWhenKeptStartsNoPrefetchUntilKept)
{
    // Without the worker the kept picture would have no other thread to be decoded on.
    ASSERT_TRUE(Texture2D::isWorkerEnabled());
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        // Shared with the decode function, which the texture holds and may run on another thread,
        // so the slot lives as long as either needs it.
        auto decodedOn = std::make_shared<std::thread::id>();
        Texture2D* texture = Texture2D::createDeferred(
            4, 4,
            [decodedOn] {
                *decodedOn = std::this_thread::get_id();
                return Texture2D::Pixels{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255), {}};
            },
            "sometimes shown");
        // Set before keeping and prefetching, since it decides whether the prefetch may start.
        texture->setDecodedOnlyWhenKept(true);
        if (kept) texture->keepResident(true);
        texture->prefetch();  // what a sprite made with it asks for
        // Returns with the pixels decoded, so the thread id has been written before it is
        // compared.
        ASSERT_FALSE(texture->loadPixels().empty());
        // This thread must have decoded exactly when the picture was not kept.
        EXPECT_EQ(*decodedOn == std::this_thread::get_id(), !kept);
        // Undoes the keep made above for this round.
        if (kept) texture->keepResident(false);
    }
}
