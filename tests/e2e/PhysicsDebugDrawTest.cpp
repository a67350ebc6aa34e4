// The physics debug overlay drawn by real GL: bodies land where the node's transform puts them, in
// the colours of their kind, and a frame leaves no GL error behind.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Game/Object/B2DebugDrawLayer.h"
#include "GlesFixture.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {
constexpr float kPtm = 32.0f;

Color4B shade(const b2Color& c, float factor)
{
    const auto channel = [factor](float v) { return static_cast<uint8_t>(v * factor * 255.0f + 0.5f); };
    return Color4B(channel(c.r), channel(c.g), channel(c.b), 255);
}

// Box2D's colours: static bodies green, awake dynamic bodies pink. Fills are half colour at half
// coverage over the black clear colour, outlines full colour.
const b2Color kStatic(0.5f, 0.9f, 0.5f);
const b2Color kAwake(0.9f, 0.7f, 0.7f);
const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);

// Leaves a GL error for whatever draws next.
class GlErrorNode : public Node {
public:
    static GlErrorNode* create() { return createAutoreleased<GlErrorNode>(); }
    void draw(Renderer* renderer, const Mat4& transform) override
    {
        renderer->addCustom(CustomCommand{transform, [](const Mat4&) { glEnable(0x1234); }});
    }
};

class PhysicsDebugDrawTest : public GlesFixture {
protected:
    b2Body* addBox(b2BodyType type, b2Vec2 centre, b2Vec2 halfExtents)
    {
        b2BodyDef def;
        def.type = type;
        def.position = centre;
        b2Body* body = world_->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(halfExtents.x, halfExtents.y);
        body->CreateFixture(&box, 1.0f);
        return body;
    }

    b2Body* addCircle(b2Vec2 centre, float radius, float angle)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = centre;
        def.angle = angle;
        b2Body* body = world_->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = radius;
        body->CreateFixture(&circle, 1.0f);
        return body;
    }

    /// The overlay inside a node at `offset`, as inside the scrolling ride world.
    void addOverlay(int mode, const Vec2& offset = Vec2::ZERO, int z = 0)
    {
        Node* holder = Node::create();
        holder->setPosition(offset);
        B2DebugDrawLayer* layer = B2DebugDrawLayer::create(world_.get(), kPtm, mode);
        ASSERT_NE(layer, nullptr);
        holder->addChild(layer);
        scene()->addChild(holder, z);
    }

    /// A one-pixel line on a pixel boundary lands on either side of it.
    bool nearEither(int x, int y, int dx, int dy, const Color4B& color) const
    {
        return near(pixel(x, y), color, 3) || near(pixel(x + dx, y + dy), color, 3);
    }

    // Outlives the scene (the fixture's TearDown destroys the scene before the members go).
    std::unique_ptr<b2World> world_ = std::make_unique<b2World>(b2Vec2(0.0f, 0.0f));
};

TEST_F(PhysicsDebugDrawTest, ModeOneDrawsTheBoxWhereTheNodePutsItAndNothingElse)
{
    // 2 x 1 m at (3, 5) m is 64 x 32 points around (96, 160); the holder moves it by (20, 10).
    addBox(b2_staticBody, b2Vec2(3.0f, 5.0f), b2Vec2(1.0f, 0.5f));
    addOverlay(1, Vec2(20, 10));
    drawFrame();

    const Rect box(84, 154, 64, 32);
    const int centreX = 116;
    const int centreY = 170;
    EXPECT_EQ(countOff(Rect(84, 154, centreX - 84 - 1, centreY - 154 - 1), shade(kStatic, 0.5f), 3), 0)
        << "the lower-left quarter is filled";
    EXPECT_EQ(countLitAround(box), 0) << "nothing outside the box";
    EXPECT_TRUE(nearEither(84, 160, -1, 0, shade(kStatic, 1.0f))) << "left outline";
    EXPECT_TRUE(nearEither(130, 186, 0, -1, shade(kStatic, 1.0f))) << "top outline";
    // Centre of mass: 0.4 m (12.8 points) of red along x and green along y.
    EXPECT_TRUE(nearEither(centreX + 8, centreY, 0, -1, kRed)) << "x axis";
    EXPECT_TRUE(nearEither(centreX, centreY + 8, -1, 0, kGreen)) << "y axis";
    EXPECT_FALSE(nearEither(centreX + 16, centreY, 0, -1, kRed)) << "the x axis stops at 0.4 m";
}

TEST_F(PhysicsDebugDrawTest, SolidCircleSegmentPointsAlongTheBodyAxis)
{
    // Radius 1 m around (160, 224) points, turned a quarter counter-clockwise: the axis points up.
    addCircle(b2Vec2(5.0f, 7.0f), 1.0f, b2_pi / 2.0f);
    addOverlay(0);  // an unlisted mode: shapes only, no centre-of-mass axes over the circle
    drawFrame();

    const Color4B outline = shade(kAwake, 1.0f);
    const Color4B fill = shade(kAwake, 0.5f);
    for (int y = 230; y <= 250; y += 5) {
        EXPECT_TRUE(nearEither(160, y, -1, 0, outline)) << "segment above the centre at y " << y;
    }
    for (int d = 6; d <= 26; d += 5) {
        EXPECT_TRUE(near(pixel(160 + d, 221), fill, 3)) << "no segment to the right, " << d;
        EXPECT_TRUE(near(pixel(157, 224 - d), fill, 3)) << "no segment below, " << d;
    }
    EXPECT_TRUE(nearEither(192, 224, -1, 0, outline)) << "outline at the radius";
    EXPECT_TRUE(near(pixel(200, 224), Color4B(0, 0, 0, 255))) << "nothing beyond it";
}

TEST_F(PhysicsDebugDrawTest, AFullFrameLeavesNoGlErrorAndAStaleOneIsLoggedWithItsPlace)
{
    b2Body* frame = addBox(b2_dynamicBody, b2Vec2(5.0f, 8.0f), b2Vec2(1.0f, 0.3f));
    b2Body* wheel = addCircle(b2Vec2(4.0f, 7.0f), 0.5f, 0.0f);
    addBox(b2_staticBody, b2Vec2(5.0f, 3.0f), b2Vec2(4.0f, 0.5f));
    b2WheelJointDef joint;
    joint.Initialize(frame, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
    world_->CreateJoint(&joint);
    world_->Step(1.0f / 60.0f, 8, 1);
    addOverlay(9);

    {
        LogCapture log;
        drawFrame();
        EXPECT_FALSE(log.contains("OpenGL error")) << (log.lines().empty() ? "" : log.lines().front());
    }
    scene()->addChild(GlErrorNode::create(), -1);
    LogCapture log;
    drawFrame();
    // GL_INVALID_ENUM, read after the overlay's draws, named by the command.
    EXPECT_TRUE(log.contains("OpenGL error 0x0500 drawing the physics debug overlay"))
        << (log.lines().empty() ? "no line" : log.lines().front());
    // Counted among the window's other debug lines (each frame shown is one).
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("OpenGL error") != std::string::npos; }),
              1)
        << "the error is read once";
}

}  // namespace
