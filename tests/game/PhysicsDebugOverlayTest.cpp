// The physics debug overlay: the b2Draw flags of each mode, and when a ride world carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Game/GameWorld.h"
#include "Game/Object/B2DebugDrawLayer.h"
#include "Game/Object/PhysicsDebugDraw.h"
#include "ScreenFixture.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"

namespace {

// Checks which parts of a physics world each debug mode draws and when a game world gets the
// overlay that draws them. The first group builds layers straight on a Box2D world and reads the
// flags. The second sets the shared developer switches, creates game worlds and looks for the
// overlay among their children. For a world that rides in a running scene, the primitive commands
// of the last frame show what was handed to the renderer.
struct ModeCase {
    int mode;
    uint32 flags;  // shape 1, joint 2, AABB 4, pair 8, centre of mass 16
};

class DebugOverlayModeTest : public EngineFixture {};

TEST_F(DebugOverlayModeTest, EachModeSetsItsFlagsAndUnknownModesDrawShapesOnly)
{
    // Flags add up: mode 1 gives 1 + 16 = 17, shapes and centres of mass, and mode 4 gives 2 + 4 +
    // 8 = 14, everything between without the shapes. Modes 2 and 5 share 21. The last four rows
    // lie outside 1 to 9 and fall back to shapes alone.
    const ModeCase cases[] = {{1, 17}, {2, 21}, {3, 15}, {4, 14}, {5, 21}, {6, 30}, {7, 23},
                              {8, 27}, {9, 31}, {0, 1},  {10, 1}, {-1, 1}, {100, 1}};
    b2World world(b2Vec2(0.0f, -10.0f));
    for (const ModeCase& c : cases) {
        B2DebugDrawLayer* layer = B2DebugDrawLayer::create(&world, 32.0f, c.mode);
        ASSERT_NE(layer, nullptr) << "mode " << c.mode;
        EXPECT_EQ(layer->getDebugDraw()->GetFlags(), c.flags) << "mode " << c.mode;
        EXPECT_EQ(layer->getDebugDraw()->getPtmRatio(), 32.0f);
        layer->detachWorld();  // the layers outlive this world until the pool drains
    }
}

TEST_F(DebugOverlayModeTest, NoWorldNoLayer)
{
    EXPECT_EQ(B2DebugDrawLayer::create(nullptr, 32.0f, 1), nullptr);
}

class WorldDebugOverlayTest : public ScreenFixture {
protected:
    void TearDown() override
    {
        // The switches are static and outlive the test; left set, they would put an overlay into
        // the worlds of later tests.
        GameWorld::resetDevSwitches();
        ScreenFixture::TearDown();
    }

    // Collects every overlay among the direct children, so a test can tell one from two as well as
    // from none.
    static std::vector<B2DebugDrawLayer*> overlaysOf(const GameWorld* world)
    {
        std::vector<B2DebugDrawLayer*> found;
        for (engine::Node* child : world->getChildren()) {
            if (auto* overlay = dynamic_cast<B2DebugDrawLayer*>(child)) found.push_back(overlay);
        }
        return found;
    }

    /// A world riding in a running scene; the Director's renderer keeps the last frame's list.
    GameWorld* startRide()
    {
        engine::Scene* scene = engine::Scene::create();
        GameWorld* world = GameWorld::createWorld(1.0f, 1.0f);
        EXPECT_NE(world, nullptr);
        if (!world) return nullptr;
        scene->addChild(world);
        runScene(scene);
        // Nothing else in this bare scene drives the world, so its per-frame update is asked for
        // here.
        world->scheduleUpdate();
        return world;
    }

    // The list belongs to the renderer and is seen by reference, so it has to be read after the
    // step whose frame is meant.
    static const std::vector<engine::PrimitiveCommand>& primitiveCommandsLastFrame()
    {
        return engine::Director::getInstance()->getRenderer()->getPrimitiveCommands();
    }
};

TEST_F(WorldDebugOverlayTest, OffByDefaultSoNothingIsQueuedForDrawing)
{
    ASSERT_EQ(GameWorld::getDevSwitches().debugDrawMode, 0);
    GameWorld* world = startRide();
    ASSERT_NE(world, nullptr);
    // The empty list means something only after frames have been drawn with the world in them.
    step(30);
    EXPECT_TRUE(overlaysOf(world).empty());
    EXPECT_TRUE(primitiveCommandsLastFrame().empty());
}

TEST_F(WorldDebugOverlayTest, ModeSetBeforeCreationAttachesOneOverlayOnTopAndItRidesHeadless)
{
    // The mode has to be set before the world is created.
    GameWorld::setDevSwitches({.debugDrawMode = 9});
    GameWorld* world = startRide();
    ASSERT_NE(world, nullptr);
    const std::vector<B2DebugDrawLayer*> overlays = overlaysOf(world);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays.front()->getDebugDraw()->GetFlags(), 31u);
    EXPECT_EQ(overlays.front()->getDebugDraw()->getPtmRatio(), 32.0f);
    for (engine::Node* child : world->getChildren()) {
        // All other children must be strictly lower in z-order; an equal value would leave the
        // order to the time of adding.
        if (child != overlays.front()) {
            EXPECT_LT(child->getLocalZOrder(), overlays.front()->getLocalZOrder());
        }
    }

    // The overlay hands the world's outlines and fills to the renderer each frame; the null
    // backend draws none of them.
    step(120);
    // The whole overlay goes out as one command, whose runs split its points by kind.
    ASSERT_EQ(primitiveCommandsLastFrame().size(), 1u);
    const engine::PrimitiveCommand& command = primitiveCommandsLastFrame().front();
    bool lines = false, triangles = false;
    for (const engine::PrimitiveCommand::Run& run : command.runs) {
        const bool isLines = run.mode == engine::PrimitiveCommand::Mode::Lines;
        const bool isTriangles = run.mode == engine::PrimitiveCommand::Mode::Triangles;
        lines = lines || isLines;
        triangles = triangles || isTriangles;
        // A line takes 2 points and a triangle 3, so 6 points make three lines or two triangles
        // and a remainder would be a broken shape. Other modes divide by 1 and pass.
        EXPECT_EQ(run.count % (isLines ? 2 : isTriangles ? 3 : 1), 0u);
        // A run is a slice of the command's shared points and must end inside them.
        EXPECT_LE(run.first + run.count, command.points.size());
    }
    EXPECT_TRUE(lines) << "outlines";
    EXPECT_TRUE(triangles) << "fills";
}

TEST_F(WorldDebugOverlayTest, ModeZeroAgainStopsAttachingToNewWorlds)
{
    GameWorld::setDevSwitches({.debugDrawMode = 3});
    // This world is never put into a scene; the overlay is already attached by the creation
    // itself.
    GameWorld* first = GameWorld::createWorld(1.0f, 1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(overlaysOf(first).size(), 1u);
    GameWorld::setDevSwitches({.debugDrawMode = 0});
    GameWorld* second = GameWorld::createWorld(1.0f, 1.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(overlaysOf(second).empty());
    // `first` is destroyed unused when the pool drains: its overlay must let go of the world first.
    step(1);
}

}  // namespace
