#include "Game/Object/ItemSprite.h"

#include "Game/Object/PhysicsScale.h"

namespace {
constexpr float kRockScale = 0.5f;
constexpr float kRockRadius = 0.34375f;  // m, 11 points
constexpr float kRockFriction = 1.0f;
constexpr float kRockDefaultMass = 1.0f;  // kg
}  // namespace

ItemSprite* ItemSprite::createItem()
{
    return engine::createAutoreleased<ItemSprite>();
}

bool ItemSprite::init()
{
    if (!initWithSpriteFrameName("main_enemy_rock.png")) return false;
    setScale(kRockScale);
    return true;
}

void ItemSprite::createBody()
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = toMetres(getPosition());
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    itemBody_ = world_->CreateBody(&def);

    b2CircleShape circle;
    circle.m_radius = kRockRadius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.friction = kRockFriction;
    fixture.restitution = 0.0f;
    fixture.density = 0.0f;
    itemBody_->CreateFixture(&fixture);
    // A dynamic body without density gets no mass from Box2D 2.4 and would hang where it was made;
    // give it the 1 kg default mass (and no spin) that older Box2D versions gave such bodies.
    b2MassData mass;
    mass.mass = kRockDefaultMass;
    mass.center.SetZero();
    mass.I = 0.0f;
    itemBody_->SetMassData(&mass);
}
