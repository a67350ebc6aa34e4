// What the ride tests share: a play scene in the headless engine with the real shapes and atlases,
// seeded road choices, and helpers that pose the bicycle and read its contacts.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/Object/CarSprite.h"
#include "Game/Object/MyContactListener.h"
#include "Game/Object/PhysicsScale.h"
#include "Game/Object/RoadSprite.h"
#include "Game/Object/WorldTags.h"
#include "ScreenFixture.h"
#include "Utils/RandomHelper.h"
#include "engine/core/Director.h"

class RideFixture : public ScreenFixture {
protected:
    static constexpr uint32_t kSeed = 7;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        RandomHelper::setSeed(kSeed);
        GameWorld::resetDevSwitches();
    }

    void TearDown() override
    {
        RandomHelper::clearSeed();
        GameWorld::resetDevSwitches();
        ScreenFixture::TearDown();
    }

    /// A play scene entered and drawn once: the bicycle hangs over the first piece, no physics yet.
    GameScene* enterPlay()
    {
        scene_ = GameScene::createWithGameMode(GameMode::Normal);
        EXPECT_NE(scene_, nullptr);
        if (!scene_) return nullptr;
        runScene(scene_);
        step();
        world_ = scene_->getGameLayer() ? scene_->getGameLayer()->getWorld() : nullptr;
        EXPECT_NE(world_, nullptr);
        return scene_;
    }

    /// The tap that starts the run (it reaches the world only as the start).
    void startRun() { tap(kTouchPoint); }

    /// Enters the play scene, starts the run and lets the bicycle land and come to rest.
    void enterAndSettle(int frames = 90)
    {
        enterPlay();
        startRun();
        step(frames);
    }

    void press() { touchDown(0, kTouchPoint); }
    void release() { touchUp(0, kTouchPoint); }

    CarSprite* car() const { return world_->getCar(); }
    MyContactListener* contacts() const { return world_->getContactListener(); }
    int front() const { return contacts()->getRightWheelContact(); }
    int rear() const { return contacts()->getLeftWheelContact(); }

    /// Moves the whole bicycle, at rest, so the frame's centre is at `centre` (points) turned
    /// `noseUpDeg` counter-clockwise; the wheels keep their places relative to the frame.
    void poseBicycle(engine::Vec2 centre, float noseUpDeg) const
    {
        b2Body* frame = car()->getCarBody();
        const b2Vec2 oldCentre = frame->GetPosition();
        const b2Rot oldRot(frame->GetAngle());
        const float angle = noseUpDeg / kDegreesPerRadian;
        const b2Rot newRot(angle);
        const b2Vec2 newCentre = toMetres(centre);
        for (b2Body* body : {frame, car()->getWheelLeftBody(), car()->getWheelRightBody()}) {
            const b2Vec2 local = b2MulT(oldRot, body->GetPosition() - oldCentre);
            const float bodyAngle = body == frame ? angle : body->GetAngle();
            body->SetTransform(newCentre + b2Mul(newRot, local), bodyAngle);
            body->SetLinearVelocity(b2Vec2_zero);
            body->SetAngularVelocity(0.0f);
            body->SetAwake(true);
        }
    }

    /// Records in the listener that pair a fixture of `body` with a fixture of a road piece.
    int roadRecordsOf(const b2Body* body) const
    {
        int n = 0;
        for (const MyContact& c : contacts()->contacts) {
            const b2Body* a = c.fixtureA->GetBody();
            const b2Body* b = c.fixtureB->GetBody();
            const b2Body* other = a == body ? b : (b == body ? a : nullptr);
            const engine::Node* node = nodeOf(other);
            if (node && node->getTag() == kTagRoad) ++n;
        }
        return n;
    }

    const engine::Vec2 kTouchPoint{160.0f, 200.0f};
    GameScene* scene_ = nullptr;
    GameWorld* world_ = nullptr;
};
