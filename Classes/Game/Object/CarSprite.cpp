#include "CarSprite.h"

#include <string>
#include <vector>

#include "AnimateComponent.h"
#include "GB2ShapeCache-x.h"
#include "PhysicsScale.h"
#include "WorldTags.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animate.h"
#include "engine/action/Animation.h"
#include "engine/assets/AnimationCache.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/scene/SpriteFrame.h"

namespace {
constexpr float kStartLift = 24.5f;               // points above bottom - 50, at scale 1
constexpr float kRearWheelX = -20.0f;             // points from the frame's centre, at scale 1
constexpr float kFrontWheelX = 22.0f;
constexpr float kWheelY = -30.0f;
constexpr float kWheelRadius = 0.4296875f;        // m, 13.75 points
constexpr float kWheelDensity = 10.0f;
constexpr float kWheelFriction = 0.85f;
constexpr float kRearGravityScale = 5.0f;
constexpr float kMotorMaxTorque = 3.0f;
constexpr float kReleaseDamping = 6.5f;
constexpr float kDeathFade = 0.6f;                // s
constexpr float kSmokeDelay = 0.1f;               // s per smoke frame
}  // namespace

CarSprite* CarSprite::createCar()
{
    auto* car = new CarSprite();
    if (car->init()) {
        car->autorelease();
        return car;
    }
    delete car;
    return nullptr;
}

CarSprite::~CarSprite()
{
    if (wheelLeftSprite) wheelLeftSprite->release();
    if (wheelRightSprite) wheelRightSprite->release();
}

bool CarSprite::init()
{
    if (!initWithSpriteFrameName("main_player_1.png")) return false;
    frequencyHz = 10.0f;
    dampingRatio = 0.7f;
    gasSpeed = 30.0f;
    bottom = 0.0f;
    isDead = false;
    animationFromPlist("main_effect_smoke_", kSmokeDelay, 6, 1, 6, "effect");
    setScale(1.0f);
    setVisible(true);
    return true;
}

engine::Animation* CarSprite::animationFromPlist(const char* prefix, float delay, int, int first, int last,
                                                 const char* name)
{
    auto* cache = engine::AnimationCache::getInstance();
    if (engine::Animation* cached = cache->getAnimation(name)) return cached;
    std::vector<engine::SpriteFrame*> frames;
    for (int k = first; k <= last; ++k) {
        if (auto* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(
                std::string(prefix) + std::to_string(k) + ".png")) {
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
    setPosition(0.0f, bottom - 50.0f + s * kStartLift);

    b2BodyDef frameDef;
    frameDef.type = b2_dynamicBody;
    frameDef.position = toMetres(getPosition());
    frameDef.userData.pointer = reinterpret_cast<uintptr_t>(this);
    carBody = world->CreateBody(&frameDef);
    GB2ShapeCache::sharedGB2ShapeCache()->addFixturesToBody(carBody, "main_player_1");

    animateComponent = AnimateComponent::createComponent();
    animateComponent->setSpeed(0.0f);
    addComponent(animateComponent);

    const engine::Vec2 p = getPosition();
    wheelLeftSprite = engine::Sprite::createWithSpriteFrameName("main_player_1_wheel.png");
    wheelLeftSprite->retain();
    wheelLeftSprite->setScale(s);
    wheelLeftSprite->setPosition(p.x + s * kRearWheelX, p.y + s * kWheelY);
    wheelRightSprite = engine::Sprite::createWithSpriteFrameName("main_player_1_wheel.png");
    wheelRightSprite->retain();
    wheelRightSprite->setScale(s);
    wheelRightSprite->setPosition(p.x + s * kFrontWheelX, p.y + s * kWheelY);

    wheelLeftBody = createWheel(wheelLeftSprite, kRearGravityScale);
    wheelRightBody = createWheel(wheelRightSprite, 1.0f);
    leftJoint = createWheelJoint(wheelLeftBody);
    rightJoint = createWheelJoint(wheelRightBody);
}

b2Body* CarSprite::createWheel(engine::Sprite* sprite, float gravityScale)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = toMetres(sprite->getPosition());
    def.gravityScale = gravityScale;
    def.userData.pointer = reinterpret_cast<uintptr_t>(sprite);
    b2Body* body = world->CreateBody(&def);

    b2CircleShape circle;
    circle.m_radius = getScale() * kWheelRadius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = kWheelDensity;
    fixture.friction = kWheelFriction;
    fixture.restitution = 0.0f;
    body->CreateFixture(&fixture);
    return body;
}

b2Joint* CarSprite::createWheelJoint(b2Body* wheel)
{
    b2WheelJointDef def;
    def.Initialize(carBody, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
    def.enableMotor = true;
    def.maxMotorTorque = kMotorMaxTorque;
    def.motorSpeed = 0.0f;
    // Both bodies have their fixtures (and so their masses) by now, as the conversion needs.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    return world->CreateJoint(&def);
}

void CarSprite::gas()
{
    if (!isGas) {
        if (wheelLeftBody) wheelLeftBody->SetAngularDamping(0.0f);
        if (wheelRightBody) wheelRightBody->SetAngularDamping(0.0f);
    }
    isGas = true;
    isReleased = false;
    if (!isDead && wheelLeftBody) wheelLeftBody->SetAngularVelocity(-gasSpeed);
}

void CarSprite::unTouch()
{
    isGas = false;
    if (!isReleased) {
        if (wheelLeftBody) wheelLeftBody->SetAngularDamping(kReleaseDamping);
        if (wheelRightBody) wheelRightBody->SetAngularDamping(kReleaseDamping);
    }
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
