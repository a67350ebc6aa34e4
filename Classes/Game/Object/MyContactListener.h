#pragma once

#include <box2d/box2d.h>

#include <vector>

/// One touching fixture pair.
struct MyContact {
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    bool operator==(const MyContact& other) const { return fixtureA == other.fixtureA && fixtureB == other.fixtureB; }
};

/// Keeps the pairs touching right now (oldest first) and counts the wheels' road contacts.
/// Callbacks only record; the world acts on the records after the step.
class MyContactListener : public b2ContactListener {
public:
    ~MyContactListener() override = default;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    int getRightWheelContact() const { return rightWheelContact; }
    int getLeftWheelContact() const { return leftWheelContact; }

    std::vector<MyContact> contacts;
    int rightWheelContact = 0;  // front wheel on road pieces
    int leftWheelContact = 0;   // rear wheel on road pieces
};
