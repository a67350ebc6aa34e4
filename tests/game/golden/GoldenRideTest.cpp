// A long ride with rocks, from a fixed seed, ends in exactly the same state in every build: g++ and
// clang, Debug and Release (make test builds it with both compilers). A change of the pinned values
// means the simulation changed: a new physics rule, road or autopilot behaviour, or maths that
// round differently somewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Game/ExpertRider.h"
#include "Game/Object/ItemSprite.h"
#include "Game/RideViewBuilder.h"
#include "RideFixture.h"

namespace {

/// FNV-1a, 64 bits, over the raw bytes of what is fed to it.
class StateHash {
public:
    template <typename T>
    void add(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) hash_ = (hash_ ^ b) * kPrime;
    }
    uint64_t value() const { return hash_; }

private:
    static constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::string hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

class GoldenRideTest : public RideFixture {
protected:
    static constexpr uint32_t kGoldenSeed = 3;
    static constexpr int kMaxFrames = 6000;

    struct Outcome {
        int frames = 0;
        int presses = 0;
        int rocksLaid = 0;
        int rocksHit = 0;
        long long metres = 0;
        std::string reason;
        uint64_t hash = 0;
    };

    Outcome ride()
    {
        RandomHelper::setSeed(kGoldenSeed);
        enterPlay();
        startRun();
        ExpertRider pilot(kGoldenSeed);
        Outcome out;
        bool down = false;
        const ItemSprite* newest = nullptr;
        for (; out.frames < kMaxFrames && !car()->getIsDead(); ++out.frames) {
            const bool want = pilot.decide(buildRideView(*world_, out.frames));
            if (want != down) {
                down = want;
                down ? press() : release();
                ++out.presses;
            }
            const std::size_t rocksBefore = world_->getItems().size();
            step();
            const auto& rocks = world_->getItems();
            if (!rocks.empty() && rocks.back() != newest) {
                newest = rocks.back();
                ++out.rocksLaid;
            }
            // A rock is only ever taken off the road by a wheel hitting it.
            if (rocks.size() < rocksBefore) ++out.rocksHit;
        }
        out.metres = scene_->getScore();
        out.reason = world_->getCrashReason() ? world_->getCrashReason() : "still riding";
        out.hash = hashWorld(out.metres);
        return out;
    }

    uint64_t hashWorld(long long metres) const
    {
        StateHash h;
        for (const b2Body* body = world_->getPhysicsWorld()->GetBodyList(); body; body = body->GetNext()) {
            h.add(body->GetPosition().x);
            h.add(body->GetPosition().y);
            h.add(body->GetAngle());
            h.add(body->GetLinearVelocity().x);
            h.add(body->GetLinearVelocity().y);
            h.add(body->GetAngularVelocity());
        }
        h.add(metres);
        h.add(car()->getPositionX());
        return h.value();
    }
};

TEST_F(GoldenRideTest, TheRideEndsInThePinnedState)
{
    const Outcome out = ride();
    ASSERT_GE(out.frames, 2000) << "too short to say much about the simulation";
    ASSERT_GE(out.rocksLaid, 1) << "the ride must meet rocks";

    EXPECT_EQ(out.frames, kMaxFrames);
    EXPECT_EQ(out.presses, 2758);
    EXPECT_EQ(out.rocksLaid, 1);
    EXPECT_EQ(out.rocksHit, 1);
    EXPECT_EQ(out.metres, 426);
    EXPECT_EQ(out.reason, "still riding");
    EXPECT_EQ(hex(out.hash), "0xa69d57888bd18646");
}

}  // namespace
