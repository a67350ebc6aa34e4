// The bicycle on its own: the rider's pedalling frames and the wheel brake on release.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>

#include "Game/Object/AnimateComponent.h"
#include "Game/Object/CarSprite.h"
#include "ScreenFixture.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Ref.h"

namespace {

class BicycleTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        car_ = CarSprite::createCar();
        ASSERT_NE(car_.get(), nullptr);
        car_->setWorld(&world_);
        car_->setBottom(200.0f);
        car_->createBody();
        ASSERT_NE(car_->getAnimateComponent(), nullptr);
    }
    void TearDown() override
    {
        car_ = nullptr;
        ScreenFixture::TearDown();
    }

    /// The component's own frame updates, `n` of them, at `speed` metres per second.
    void pedal(int n, float speed)
    {
        AnimateComponent* pedals = car_->getAnimateComponent();
        pedals->setSpeed(speed);
        for (int i = 0; i < n; ++i) pedals->update(1.0f / 60.0f);
    }
    bool shows(int riderFrame) const
    {
        return car_->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(
            "main_player_" + std::to_string(riderFrame) + ".png"));
    }

    b2World world_{b2Vec2(0.0f, -10.0f)};
    engine::RefPtr<CarSprite> car_;
};

TEST_F(BicycleTest, TheRiderCyclesThroughEightFramesFasterWithSpeed)
{
    car_->gas();
    // At 4 m/s a twentieth of a frame per update: the next frame every five updates.
    pedal(4, 4.0f);
    EXPECT_TRUE(shows(1));
    pedal(1, 4.0f);
    EXPECT_TRUE(shows(2));
    pedal(5, 4.0f);
    EXPECT_TRUE(shows(3));
    // At 20 m/s one frame per update, from frame 8 back to frame 1.
    const int cycle[] = {4, 5, 6, 7, 8, 1, 2};
    for (int expected : cycle) {
        pedal(1, 20.0f);
        EXPECT_TRUE(shows(expected)) << "frame " << expected;
    }
    const float progress = car_->getAnimateComponent()->getProgress();
    for (float still : {0.0f, -3.0f}) {
        pedal(7, still);
        EXPECT_EQ(car_->getAnimateComponent()->getProgress(), progress) << "at " << still << " m/s";
        EXPECT_TRUE(shows(2));
    }
}

TEST_F(BicycleTest, WithoutGasTheRiderKeepsTheLastFrame)
{
    car_->gas();
    pedal(10, 4.0f);
    ASSERT_TRUE(shows(3));
    car_->unTouch();
    pedal(20, 4.0f);
    EXPECT_TRUE(shows(3));
    EXPECT_FALSE(car_->getIsGas());
}

TEST_F(BicycleTest, ReleasingBrakesTheWheelsOnlyWhileRollingForward)
{
    const struct {
        float speed;  // frame body, m/s
        float damping;
    } cases[] = {{2.0f, 6.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases) {
        car_->gas();
        EXPECT_EQ(car_->getWheelLeftBody()->GetAngularDamping(), 0.0f);
        EXPECT_EQ(car_->getWheelLeftBody()->GetAngularVelocity(), -30.0f) << "the rear wheel is driven";
        car_->getCarBody()->SetLinearVelocity(b2Vec2(c.speed, 0.0f));
        car_->unTouch();
        EXPECT_EQ(car_->getWheelLeftBody()->GetAngularDamping(), c.damping) << "at " << c.speed << " m/s";
        EXPECT_EQ(car_->getWheelRightBody()->GetAngularDamping(), c.damping) << "at " << c.speed << " m/s";
    }
}

}  // namespace
