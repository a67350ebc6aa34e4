// The bicycle's physical set-up as the world builds it, and the rates at which touches turn the frame:
// every figure the ride's feel hangs on, read back from Box2D and from frames of a real run.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RideFixture.h"

namespace {

// Collects measured and expected figures as rows and compares them in one loop at the end, so that
// one wrong figure does not hide the others. The joint and wheel helpers append what they read
// back from Box2D; the test adds the start block and then the turning rates recorded frame by
// frame. The order counts: the bicycle is measured settled on the ground first, because the second
// half switches gravity off and lifts it into the air. A failed ASSERT in a helper leaves that
// helper only, and the test goes on without its remaining rows.
constexpr float kPi = 3.14159265f;

struct Spring {
    float frequencyHz;
    float dampingRatio;
};

/// The frequency and damping ratio that b2LinearStiffness turned into this joint's stiffness and
/// damping, from the masses of its two bodies.
Spring springOf(b2WheelJoint* joint)
{
    // The spring acts between two movable bodies, so the mass that counts is the reduced one: 6 kg
    // and 3 kg give 2 kg. Both bodies must be dynamic, since a static body has mass 0 and would
    // bring a division by zero below.
    const float massA = joint->GetBodyA()->GetMass();
    const float massB = joint->GetBodyB()->GetMass();
    const float mass = massA * massB / (massA + massB);
    // Inverts stiffness = m·omega² and damping = 2·m·ratio·omega. With 2 kg, 10 Hz and 0.7, omega
    // is 62.83 rad/s, stiffness about 7896 and damping about 175.9, which lead back to 10 and 0.7.
    const float omega = std::sqrt(joint->GetStiffness() / mass);
    return {omega / (2.0f * kPi), joint->GetDamping() / (2.0f * mass * omega)};
}

const b2CircleShape* circleOf(const b2Body* body)
{
    // Looks at the first fixture only. A body without fixtures or with another shape first gives
    // nullptr, so the cast is made on circles alone.
    const b2Fixture* fixture = body->GetFixtureList();
    return fixture && fixture->GetType() == b2Shape::e_circle ? static_cast<const b2CircleShape*>(fixture->GetShape())
                                                              : nullptr;
}

class BicycleSetUpTest : public RideFixture {
protected:
    // A tolerance of 0 demands exact equality; figures that go through arithmetic get a small
    // margin. Yes-or-no facts are stored as 1 or 0 to fit the same table.
    struct Row {
        std::string what;
        float actual;
        float expected;
        float tolerance;
    };

    void addJoint(const char* wheel, b2Joint* joint)
    {
        ASSERT_NE(joint, nullptr);
        ASSERT_EQ(joint->GetType(), e_wheelJoint);
        auto* wheelJoint = static_cast<b2WheelJoint*>(joint);
        const Spring spring = springOf(wheelJoint);
        const std::string w = wheel;
        rows_.push_back({w + " spring frequency, Hz", spring.frequencyHz, 10.0f, 1e-3f});
        rows_.push_back({w + " spring damping ratio", spring.dampingRatio, 0.7f, 1e-4f});
        rows_.push_back({w + " motor enabled", wheelJoint->IsMotorEnabled() ? 1.0f : 0.0f, 1.0f, 0.0f});
        rows_.push_back({w + " motor torque, N m", wheelJoint->GetMaxMotorTorque(), 3.0f, 0.0f});
        rows_.push_back({w + " motor speed, rad/s", wheelJoint->GetMotorSpeed(), 0.0f, 0.0f});
        rows_.push_back({w + " spring axis x", wheelJoint->GetLocalAxisA().x, 0.0f, 0.0f});
        rows_.push_back({w + " spring axis y", wheelJoint->GetLocalAxisA().y, 1.0f, 0.0f});
    }

    // The gravity scale is a parameter because the two wheels differ in it, 5 at the rear and 1 at
    // the front; the other figures are the same for both.
    void addWheel(const char* wheel, const b2Body* body, float gravityScale)
    {
        const b2CircleShape* circle = circleOf(body);
        ASSERT_NE(circle, nullptr);
        const b2Fixture* fixture = body->GetFixtureList();
        const std::string w = wheel;
        rows_.push_back({w + " wheel radius, m", circle->m_radius, 0.4296875f, 0.0f});
        rows_.push_back({w + " wheel density", fixture->GetDensity(), 10.0f, 0.0f});
        rows_.push_back({w + " wheel friction", fixture->GetFriction(), 0.85f, 0.0f});
        rows_.push_back({w + " wheel restitution", fixture->GetRestitution(), 0.0f, 0.0f});
        rows_.push_back({w + " wheel gravity scale", body->GetGravityScale(), gravityScale, 0.0f});
    }

    std::vector<Row> rows_;
};

TEST_F(BicycleSetUpTest, TheWorldBuildsTheBicycleStartBlockAndControlRatesAsTuned)
{
    enterAndSettle();
    ASSERT_FALSE(scene_->getIsGameOver());
    addJoint("rear", car()->getLeftJoint());
    addJoint("front", car()->getRightJoint());
    addWheel("rear", car()->getWheelLeftBody(), 5.0f);
    addWheel("front", car()->getWheelRightBody(), 1.0f);

    const b2Body* block = world_->getStartBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetFixtureList(), nullptr);
    const b2Fixture* blockFixture = block->GetFixtureList();
    ASSERT_EQ(blockFixture->GetType(), b2Shape::e_polygon);
    const auto* box = static_cast<const b2PolygonShape*>(blockFixture->GetShape());
    // The largest x and y over all vertices are the half extents of a box centred on its body:
    // corners at ±1.5 and ±1 give (1.5, 1). The start value lies below any vertex.
    b2Vec2 corner(-1e9f, -1e9f);
    for (int i = 0; i < box->m_count; ++i) corner = b2Max(corner, box->m_vertices[i]);
    const float firstTop = world_->getRoads().front()->getBoundingBox().getMaxY();
    rows_.push_back({"start block static", block->GetType() == b2_staticBody ? 1.0f : 0.0f, 1.0f, 0.0f});
    rows_.push_back({"start block half width, m", corner.x, 1.5f, 1e-6f});
    rows_.push_back({"start block half height, m", corner.y, 1.0f, 1e-6f});
    rows_.push_back({"start block x, m", block->GetPosition().x, -3.125f, 0.0f});
    rows_.push_back({"start block above the first piece, points", block->GetPosition().y * kPointsPerMeter - firstTop,
                     30.0f, 1e-3f});
    rows_.push_back({"start block friction", blockFixture->GetFriction(), 0.9f, 0.0f});

    // The control rates, in the air without gravity: no contact, nothing but the touches turns the frame.
    world_->getPhysicsWorld()->SetGravity(b2Vec2_zero);
    const engine::Vec2 centre = toPoints(car()->getCarBody()->GetPosition()) + engine::Vec2(0.0f, 400.0f);
    poseBicycle(centre, 0.0f);
    step(2);
    ASSERT_EQ(front(), 0);
    ASSERT_EQ(rear(), 0);
    std::vector<float> rates;  // the world's frame rate after each frame, rad/s
    // rates[i] is the rate after recorded frame i + 1, so differences of neighbours give the
    // change made by one frame.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            step();
            rates.push_back(world_->getAngularVelocity());
        }
    };
    press();
    frames(5);
    release();
    frames(3);
    const std::size_t nosedUp = rates.size();
    poseBicycle(centre, 70.0f);  // the sprite follows in the next frame, the limit from the one after
    frames(4);
    poseBicycle(centre, 0.0f);
    frames(45);
    ASSERT_FALSE(scene_->getIsGameOver());

    rows_.push_back({"rate after the first pressed frame, rad/s", rates[0], 1.3f, 1e-5f});
    for (std::size_t i = 1; i < 5; ++i) {
        rows_.push_back({"pressed, step " + std::to_string(i), rates[i] - rates[i - 1], 0.1f, 1e-5f});
    }
    // Covers the three released frames and one more: the first frame after tilting to 70 degrees
    // still turns the rate down.
    for (std::size_t i = 5; i < nosedUp + 1; ++i) {
        rows_.push_back({"released, step " + std::to_string(i), rates[i] - rates[i - 1], -0.1f, 1e-5f});
    }
    // The same lag works at the other end: the last of these four differences belongs to the first
    // frame after the nose came down.
    for (std::size_t i = nosedUp + 1; i < nosedUp + 5; ++i) {
        rows_.push_back(
            {"released nose up 70 degrees, step " + std::to_string(i), rates[i] - rates[i - 1], 0.0f, 0.0f});
    }
    rows_.push_back({"released, after the nose came down", rates[nosedUp + 5] - rates[nosedUp + 4], -0.1f, 1e-5f});
    // From 1.3 rad/s the rate needs 33 frames of 0.1 to reach -2.0. Of the 45 frames the first
    // still holds, which leaves 11 at the bottom for the next row to compare.
    rows_.push_back({"lowest rate released, rad/s", rates.back(), -2.0f, 0.05f});
    rows_.push_back({"the rate stays at the lowest", rates.back() - rates[rates.size() - 5], 0.0f, 0.0f});

    for (const Row& row : rows_) {
        EXPECT_NEAR(row.actual, row.expected, row.tolerance) << row.what;
    }
}

}  // namespace
