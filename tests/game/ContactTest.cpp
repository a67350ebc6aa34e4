// MyContactListener: which pairs count as a wheel on the road, the list of touching pairs, joins of
// two pieces, and destroyed bodies. First on hand-made bodies, then on the real road and bicycle.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Game/Object/MyContactListener.h"
#include "Game/Object/PhysicsScale.h"
#include "Game/Object/WorldTags.h"
#include "RideFixture.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "support/EngineFixture.h"

namespace {

// Steps a small Box2D world of hand-placed boxes and circles and checks the wheel counts and the
// pair list that the listener keeps, then repeats the join case with the game's own road and
// bicycle. Bodies are told apart by the tag of the node in their user data, so the helpers build
// the same kind of body with different tags and shapes. Moving a body does not end its contacts by
// itself; the next step does, so the tests place, step and then read. The listener's right wheel
// is the front one here, its left wheel the rear one.
constexpr float kWheelRadius = 0.4296875f;  // m
constexpr float kStep = 1.0f / 60.0f;

class ContactTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        world_.SetContactListener(&listener_);
    }
    void TearDown() override
    {
        // listener_ and nodes_ are declared after world_ and so are destroyed before it; the world
        // must not keep a pointer to the listener beyond this point.
        world_.SetContactListener(nullptr);
        EngineFixture::TearDown();
    }

    /// A body carrying a node of `tag` (none when tag is 0) with one fixture of `shape`.
    b2Body* addBody(int tag, b2BodyType type, const b2Shape& shape, b2Vec2 position)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        if (tag != 0) {
            engine::Node* node = engine::Node::create();
            node->setTag(tag);
            // The body stores a bare address, which does not keep the node alive. The reference
            // held in nodes_ does, for as long as contacts may look the tag up.
            nodes_.emplace_back(node);
            def.userData.pointer = reinterpret_cast<uintptr_t>(node);
        }
        b2Body* body = world_.CreateBody(&def);
        b2FixtureDef fixture;
        // CreateFixture clones the shape, so the caller's shape may be a local variable.
        fixture.shape = &shape;
        fixture.density = 1.0f;
        fixture.friction = 0.8f;
        body->CreateFixture(&fixture);
        return body;
    }
    b2Body* addRoadBox(float left, float right)
    {
        b2PolygonShape box;
        // The body's origin is the top left corner and the surface lies at y = 0: from 2 to 4 the
        // box has half width 1 and centre (1, -0.5), covering x 2..4 and y -1..0.
        box.SetAsBox((right - left) / 2, 0.5f, b2Vec2((right - left) / 2, -0.5f), 0.0f);
        return addBody(kTagRoad, b2_staticBody, box, b2Vec2(left, 0.0f));
    }
    b2Body* addWheel(int tag, float x)
    {
        b2CircleShape circle;
        circle.m_radius = kWheelRadius;
        // With its centre one radius up, the circle touches a surface at y = 0 from the start and
        // needs no fall.
        return addBody(tag, b2_dynamicBody, circle, b2Vec2(x, kWheelRadius));
    }
    void settle(int frames = 10)
    {
        for (int i = 0; i < frames; ++i) world_.Step(kStep, 8, 1);
    }
    /// Records in the list that hold a fixture of `body`.
    int recordsOf(const b2Body* body) const
    {
        return static_cast<int>(std::count_if(
            listener_.contacts.begin(), listener_.contacts.end(),
            [body](const MyContact& c) { return c.fixtureA->GetBody() == body || c.fixtureB->GetBody() == body; }));
    }
    bool touching(const b2Body* a, const b2Body* b) const
    {
        // Box2D decides which fixture of a pair becomes A, so both orders have to match.
        return std::any_of(listener_.contacts.begin(), listener_.contacts.end(), [&](const MyContact& c) {
            const b2Body* x = c.fixtureA->GetBody();
            const b2Body* y = c.fixtureB->GetBody();
            return (x == a && y == b) || (x == b && y == a);
        });
    }

    b2World world_{b2Vec2(0.0f, -10.0f)};
    MyContactListener listener_;
    std::vector<engine::RefPtr<engine::Node>> nodes_;
};

TEST_F(ContactTest, AWheelOnTheJoinOfTwoPiecesCountsTwiceUntilItLeavesOne)
{
    b2Body* first = addRoadBox(0.0f, 2.0f);
    b2Body* second = addRoadBox(2.0f, 4.0f);
    // Centred on x = 2, the wheel's lowest point lies on the edge the two boxes share, so it
    // touches both. The rear wheel, a metre away, stands on the first box alone.
    b2Body* front = addWheel(kTagFrontWheel, 2.0f);
    b2Body* rear = addWheel(kTagRearWheel, 1.0f);
    settle();
    EXPECT_EQ(listener_.getRightWheelContact(), 2);
    EXPECT_EQ(listener_.getLeftWheelContact(), 1);
    EXPECT_TRUE(touching(front, first));
    EXPECT_TRUE(touching(front, second));

    // One metre is more than the wheel's radius of 0.43 m, so the wheel is clear of the first box
    // and still on the second. The height is kept so that it does not have to land again.
    front->SetTransform(b2Vec2(3.0f, front->GetPosition().y), 0.0f);
    settle(2);
    EXPECT_EQ(listener_.getRightWheelContact(), 1);
    EXPECT_FALSE(touching(front, first));
    EXPECT_TRUE(touching(front, second));
    EXPECT_EQ(listener_.getLeftWheelContact(), 1) << "the rear wheel did not move";
    EXPECT_TRUE(touching(rear, first));
}

TEST_F(ContactTest, OnlyWheelsOnRoadPiecesAreCountedButEveryTouchingPairIsListed)
{
    addRoadBox(0.0f, 8.0f);
    b2PolygonShape block;
    block.SetAsBox(1.0f, 0.5f);
    // The start block carries no node: a wheel on it is not on the road.
    b2Body* startBlock = addBody(0, b2_staticBody, block, b2Vec2(-2.0f, -0.5f));
    b2Body* onBlock = addWheel(kTagRearWheel, -2.0f);
    b2Body* front = addWheel(kTagFrontWheel, 1.0f);
    b2CircleShape rockShape;
    rockShape.m_radius = 0.34375f;
    // Resting on the road, against the front wheel.
    b2Body* rock = addBody(kTagRock, b2_dynamicBody, rockShape, b2Vec2(1.0f + kWheelRadius + 0.3f, 0.34375f));
    b2PolygonShape frameShape;
    frameShape.SetAsBox(0.5f, 0.25f);
    b2Body* frame = addBody(kTagCar, b2_dynamicBody, frameShape, b2Vec2(5.0f, 0.25f));
    // One step is enough because the bodies start in touch: the centres of rock and front wheel
    // are 0.735 m apart, less than their radii together, 0.773 m. Further steps could push the two
    // apart before the checks.
    world_.Step(kStep, 8, 1);

    EXPECT_EQ(listener_.getRightWheelContact(), 1) << "front wheel on the road; the rock does not count";
    EXPECT_EQ(listener_.getLeftWheelContact(), 0) << "the rear wheel stands on the start block";
    EXPECT_TRUE(touching(onBlock, startBlock));
    EXPECT_TRUE(touching(front, rock));
    EXPECT_EQ(recordsOf(rock), 2) << "on the road and against the wheel";
    EXPECT_EQ(recordsOf(frame), 1) << "the frame on the road is listed, and counted nowhere";
}

TEST_F(ContactTest, DestroyingABodyEndsItsContactsAndItsCount)
{
    b2Body* road = addRoadBox(0.0f, 4.0f);
    b2Body* front = addWheel(kTagFrontWheel, 1.0f);
    b2Body* rear = addWheel(kTagRearWheel, 2.5f);
    settle();
    ASSERT_EQ(listener_.getRightWheelContact(), 1);
    ASSERT_EQ(listener_.getLeftWheelContact(), 1);
    // After the destruction this address is only compared, never dereferenced.
    const b2Fixture* gone = front->GetFixtureList();

    // Box2D ends the touching contacts of a body inside DestroyBody, so the count and the list
    // must be right at once, before another step.
    world_.DestroyBody(front);
    EXPECT_EQ(listener_.getRightWheelContact(), 0);
    EXPECT_EQ(listener_.getLeftWheelContact(), 1);
    for (const MyContact& c : listener_.contacts) {
        EXPECT_NE(c.fixtureA, gone);
        EXPECT_NE(c.fixtureB, gone);
    }
    EXPECT_TRUE(touching(rear, road));
    settle(2);
    EXPECT_EQ(listener_.getLeftWheelContact(), 1) << "nothing else changes after the next steps";
}

class RoadContactTest : public RideFixture {};

TEST_F(RoadContactTest, TheFrontWheelCountsBothPiecesAtTheirJoin)
{
    enterPlay();
    RoadSprite* first = world_->getRoads()[0];
    RoadSprite* second = world_->getRoads()[1];
    b2Body* frontWheel = car()->getWheelRightBody();
    // The bicycle is posed by its frame, so the distance from frame to front wheel is taken off to
    // bring the wheel itself to a given x.
    const float frontOffset = (frontWheel->GetPosition().x - car()->getCarBody()->GetPosition().x) * kPointsPerMeter;
    // The two pieces overlap by one point: 639..640.
    const float join = second->getPositionX() + 0.5f;
    const float surface = first->getPositionY() + 22.0f;
    auto restFrontWheelAt = [&](float x) {
        poseBicycle(engine::Vec2(x - frontOffset, surface + 45.0f), 0.0f);
        // Steps the physics world directly, without frames of the scene, for two thirds of a
        // second, so that the bicycle drops from its pose and comes to rest.
        for (int i = 0; i < 40; ++i) world_->getPhysicsWorld()->Step(kStep, 8, 1);
    };
    auto frontOn = [&](const RoadSprite* piece) {
        return std::any_of(contacts()->contacts.begin(), contacts()->contacts.end(), [&](const MyContact& c) {
            const b2Body* a = c.fixtureA->GetBody();
            const b2Body* b = c.fixtureB->GetBody();
            return (a == frontWheel && b == piece->getRoadBody()) || (b == frontWheel && a == piece->getRoadBody());
        });
    };

    restFrontWheelAt(join);
    EXPECT_EQ(front(), 2);
    EXPECT_TRUE(frontOn(first));
    EXPECT_TRUE(frontOn(second));
    // The count must agree with the pairs in the list, which are gathered separately from it.
    EXPECT_EQ(front(), roadRecordsOf(frontWheel));

    restFrontWheelAt(join + 30.0f);
    EXPECT_EQ(front(), 1);
    EXPECT_FALSE(frontOn(first));
    EXPECT_TRUE(frontOn(second));
}

}  // namespace
