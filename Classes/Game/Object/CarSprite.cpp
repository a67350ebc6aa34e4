/*
 * Assembles the bicycle from a frame body and two motorised, sprung wheels, and drives it by
 * acting on the wheel bodies. The world, scale and bottom have to be set before createBody(),
 * which reads all three. After that gas() and unTouch() switch between spinning the rear wheel and
 * letting both wheels run down, while update() passes the frame's horizontal speed to the
 * pedalling component. playerDie() ends this: it drops the component and fades the sprites, and
 * update() then returns at once.
 */
#include "Game/Object/CarSprite.h"

#include <string>
#include <vector>

#include "Game/Object/AnimateComponent.h"
#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/PhysicsScale.h"
#include "Game/Object/WorldTags.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animate.h"
#include "engine/assets/Animation.h"
#include "engine/assets/AnimationCache.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"

namespace {
constexpr float kStartLift = 24.5f;    // points above bottom - 50, at scale 1
constexpr float kRearWheelX = -20.0f;  // points from the frame's centre, at scale 1
constexpr float kFrontWheelX = 22.0f;
constexpr float kWheelY = -30.0f;
constexpr float kDeathFade = 0.6f;   // s
constexpr float kSmokeDelay = 0.1f;  // s per smoke frame
}  // namespace

CarSprite* CarSprite::createCar(const BicycleDef& def)
{
    auto* car = new CarSprite();
    car->def = def;
    if (car->init()) {
        car->autorelease();
        return car;
    }
    delete car;
    return nullptr;
}

CarSprite::~CarSprite()
{
    // Balances the retain() calls in createBody(). The bodies and joints belong to the world and
    // are left to it.
    if (wheelLeftSprite) wheelLeftSprite->release();
    if (wheelRightSprite) wheelRightSprite->release();
}

bool CarSprite::init()
{
    if (!initWithSpriteFrameName("main_player_1.png")) return false;
    bottom = 0.0f;
    isDead = false;
    // The result is not needed here: this fills the cache entry "effect", which playerDie() later
    // looks up by name.
    animationFromPlist("main_effect_smoke_", kSmokeDelay, 6, 1, 6, "effect");
    setScale(1.0f);
    setVisible(true);
    return true;
}

engine::Animation* CarSprite::animationFromPlist(const char* prefix, float delay, int, int first, int last,
                                                 const char* name)
{
    auto* cache = engine::AnimationCache::getInstance();
    // The name alone decides: a cached animation is returned even if prefix, delay or range
    // differ.
    if (engine::Animation* cached = cache->getAnimation(name)) return cached;
    std::vector<engine::SpriteFrame*> frames;
    for (int k = first; k <= last; ++k) {
        if (auto* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(std::string(prefix) +
                                                                                        std::to_string(k) + ".png")) {
            frames.push_back(frame);
        }
    }
    engine::Animation* animation = engine::Animation::createWithSpriteFrames(frames, delay);
    cache->addAnimation(animation, name);
    return animation;
}

void CarSprite::createBody()
{
    const float s = getScale();
    // With bottom 100 and scale 1 the frame's centre starts at 100 - 50 + 24.5 = 74.5 points.
    setPosition(0.0f, bottom - 50.0f + s * kStartLift);

    b2BodyDef frameDef;
    frameDef.type = b2_dynamicBody;
    frameDef.position = toMetres(getPosition());
    frameDef.userData.pointer = reinterpret_cast<uintptr_t>(this);
    carBody = world->CreateBody(&frameDef);
    // The shape file has to be loaded by now, or the cache stops the program. These fixtures keep
    // the size they were given at loading, whereas the wheels below follow getScale().
    GB2ShapeCache::sharedGB2ShapeCache()->addFixturesToBody(carBody, "main_player_1");

    animateComponent = AnimateComponent::createComponent();
    animateComponent->setSpeed(0.0f);
    addComponent(animateComponent);

    const engine::Vec2 p = getPosition();
    wheelLeftSprite = engine::Sprite::createWithSpriteFrameName("main_player_1_wheel.png");
    // Held by this class because it does not add the wheels to a parent itself.
    wheelLeftSprite->retain();
    wheelLeftSprite->setScale(s);
    wheelLeftSprite->setPosition(p.x + s * kRearWheelX, p.y + s * kWheelY);
    wheelRightSprite = engine::Sprite::createWithSpriteFrameName("main_player_1_wheel.png");
    wheelRightSprite->retain();
    wheelRightSprite->setScale(s);
    wheelRightSprite->setPosition(p.x + s * kFrontWheelX, p.y + s * kWheelY);

    wheelLeftBody = createWheel(wheelLeftSprite, def.rearGravityScale);
    wheelRightBody = createWheel(wheelRightSprite, 1.0f);
    // The joints come last: they take their anchors from the wheel positions and their spring
    // values from the masses of both bodies.
    leftJoint = createWheelJoint(wheelLeftBody);
    rightJoint = createWheelJoint(wheelRightBody);
}

b2Body* CarSprite::createWheel(engine::Sprite* sprite, float gravityScale)
{
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    bodyDef.position = toMetres(sprite->getPosition());
    bodyDef.gravityScale = gravityScale;
    bodyDef.userData.pointer = reinterpret_cast<uintptr_t>(sprite);
    b2Body* body = world->CreateBody(&bodyDef);

    b2CircleShape circle;
    circle.m_radius = getScale() * def.wheelRadius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = def.wheelDensity;
    fixture.friction = def.wheelFriction;
    fixture.restitution = 0.0f;
    body->CreateFixture(&fixture);
    return body;
}

b2Joint* CarSprite::createWheelJoint(b2Body* wheel)
{
    b2WheelJointDef joint;
    // The anchor is the wheel's centre and the axis is vertical at this moment. Box2D stores the
    // axis relative to the frame, so the suspension tilts with the bicycle afterwards.
    joint.Initialize(carBody, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
    joint.enableMotor = true;
    joint.maxMotorTorque = def.motorMaxTorque;
    // An enabled motor with target speed 0 works as a brake, limited by maxMotorTorque.
    joint.motorSpeed = 0.0f;
    // Both bodies have their fixtures (and so their masses) by now, as the conversion needs.
    b2LinearStiffness(joint.stiffness, joint.damping, def.suspensionHz, def.suspensionDamping, joint.bodyA,
                      joint.bodyB);
    return world->CreateJoint(&joint);
}

void CarSprite::gas()
{
    // Damping is cleared only on the change to driving, but the spin below is set again on each
    // call.
    if (!isGas) {
        if (wheelLeftBody) wheelLeftBody->SetAngularDamping(0.0f);
        if (wheelRightBody) wheelRightBody->SetAngularDamping(0.0f);
    }
    isGas = true;
    isReleased = false;
    // Negative is clockwise, which rolls towards +x. At 30 rad/s and scale 1 the rim moves at 30 *
    // 0.4296875, about 12.9 m/s.
    if (!isDead && wheelLeftBody) wheelLeftBody->SetAngularVelocity(-def.gasSpeed);
}

void CarSprite::unTouch()
{
    isGas = false;
    if (!isReleased) {
        if (wheelLeftBody) wheelLeftBody->SetAngularDamping(def.releaseDamping);
        if (wheelRightBody) wheelRightBody->SetAngularDamping(def.releaseDamping);
    }
    // Once the bicycle stands still or rolls back the damping is removed. As isReleased is already
    // set by then, later calls do not put it back until gas() has run again.
    if (carBody && carBody->GetLinearVelocity().x <= 0.0f) {
        if (wheelLeftBody) wheelLeftBody->SetAngularDamping(0.0f);
        if (wheelRightBody) wheelRightBody->SetAngularDamping(0.0f);
    }
    isReleased = true;
}

void CarSprite::playerDie()
{
    isDead = true;
    removeAllComponents();
    // The component went with the others, so the pointer must not outlive it.
    animateComponent = nullptr;

    if (engine::Node* parent = getParent()) {
        if (auto* smoke = engine::Sprite::createWithSpriteFrameName("main_effect_smoke_1.png")) {
            const engine::Rect box = getBoundingBox();
            smoke->setPosition(box.getMidX(), box.getMidY());
            parent->addChild(smoke, kTagSmoke, kTagSmoke);
            if (engine::Animation* effect = engine::AnimationCache::getInstance()->getAnimation("effect")) {
                smoke->runAction(engine::Animate::create(effect));
            }
        }
    }
    // The wheels are separate sprites, so the fade of the frame does not cover them.
    if (wheelLeftSprite) wheelLeftSprite->runAction(engine::FadeOut::create(kDeathFade));
    if (wheelRightSprite) wheelRightSprite->runAction(engine::FadeOut::create(kDeathFade));
    runAction(engine::FadeOut::create(kDeathFade));
}

void CarSprite::update(float dt)
{
    if (isDead) return;
    engine::Sprite::update(dt);
    if (animateComponent && carBody) animateComponent->setSpeed(carBody->GetLinearVelocity().x);
}
