#pragma once

#include <box2d/box2d.h>

#include "Game/Object/BicycleDef.h"
#include "engine/scene/Sprite.h"

class AnimateComponent;
namespace engine {
class Animation;
}

/// The bicycle and its rider: the frame sprite with its dynamic body, and two wheels, each a
/// sprite (added to the world by the world) with a circle body on a sprung wheel joint.
/// The rear wheel is the left one, the front wheel the right one; it rides towards +x.
class CarSprite : public engine::Sprite {
public:
    static CarSprite* createCar(const BicycleDef& def = BicycleDef{});
    bool init() override;
    const BicycleDef& getDef() const { return def; }

    virtual b2Body* getCarBody() const { return carBody; }
    virtual void setCarBody(b2Body* body) { carBody = body; }
    virtual engine::Sprite* getCarSprite() const { return carSprite; }
    virtual void setCarSprite(engine::Sprite* sprite) { carSprite = sprite; }
    virtual b2Body* getWheelLeftBody() const { return wheelLeftBody; }
    virtual void setWheelLeftBody(b2Body* body) { wheelLeftBody = body; }
    virtual engine::Sprite* getWheelLeftSprite() const { return wheelLeftSprite; }
    virtual void setWheelLeftSprite(engine::Sprite* sprite) { wheelLeftSprite = sprite; }
    virtual b2Body* getWheelRightBody() const { return wheelRightBody; }
    virtual void setWheelRightBody(b2Body* body) { wheelRightBody = body; }
    virtual engine::Sprite* getWheelRightSprite() const { return wheelRightSprite; }
    virtual void setWheelRightSprite(engine::Sprite* sprite) { wheelRightSprite = sprite; }
    virtual engine::Sprite* getEgg() const { return egg; }
    virtual void setEgg(engine::Sprite* sprite) { egg = sprite; }
    virtual b2Body* getEggBody() const { return eggBody; }
    virtual void setEggBody(b2Body* body) { eggBody = body; }

    void setWorld(b2World* w) { world = w; }  // not owned
    void setBottom(float b) { bottom = b; }
    float getBottom() const { return bottom; }
    /// Builds the frame body, the wheel sprites and bodies and the joints. Scale and bottom first.
    void createBody();
    void gas();
    void unTouch();
    void playerDie();
    void update(float dt) override;

    bool getIsGas() const { return isGas; }
    bool getIsDead() const { return isDead; }
    void setIsDead(bool dead) { isDead = dead; }
    bool getIsReleased() const { return isReleased; }
    AnimateComponent* getAnimateComponent() const { return animateComponent; }
    b2Joint* getLeftJoint() const { return leftJoint; }
    b2Joint* getRightJoint() const { return rightJoint; }

    /// The cached animation `name`, or one built from prefix + first..last + ".png" (third value unused).
    static engine::Animation* animationFromPlist(const char* prefix, float delay, int, int first, int last,
                                                 const char* name);

    ~CarSprite() override;

private:
    CarSprite() = default;
    b2Body* createWheel(engine::Sprite* sprite, float gravityScale);
    b2Joint* createWheelJoint(b2Body* wheel);

    b2World* world = nullptr;
    BicycleDef def;
    b2Joint* leftJoint = nullptr;
    b2Joint* rightJoint = nullptr;
    bool isGas = false;
    bool isReleased = false;
    AnimateComponent* animateComponent = nullptr;  // owned by the node's components
    bool isDead = false;
    b2Body* carBody = nullptr;
    engine::Sprite* carSprite = nullptr;
    b2Body* wheelLeftBody = nullptr;
    engine::Sprite* wheelLeftSprite = nullptr;  // retained
    b2Body* wheelRightBody = nullptr;
    engine::Sprite* wheelRightSprite = nullptr;  // retained
    engine::Sprite* egg = nullptr;
    b2Body* eggBody = nullptr;
    float bottom = 0.0f;
};
