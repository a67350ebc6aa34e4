/*
 * Checks that createAutoreleased() and createAutoreleasedWith() hand an object to the autorelease
 * pool when its set-up succeeds, and delete it and return null when it fails. Probe counts its
 * living instances in a static member, which the test reads together with the pool's size.
 */
#include <gtest/gtest.h>

#include "engine/base/Ref.h"

using namespace engine;

namespace {

/// A class as the game writes them: private constructor, set-ups that may fail.
class Probe : public Ref {
public:
    static inline int alive = 0;
    ~Probe() override { --alive; }
    bool init(bool ok, int value)
    {
        value_ = value;
        return ok;
    }
    bool initNamed(bool ok) { return init(ok, -1); }
    int value() const { return value_; }

private:
    // Private, so creation has to go through the befriended AutoreleasedAccess.
    Probe() { ++alive; }
    friend struct engine::AutoreleasedAccess;
    int value_ = 0;
};

TEST(RefTest, CreateAutoreleasedHandsSucceededObjectsToThePoolAndDeletesFailedOnes)
{
    AutoreleasePool* pool = AutoreleasePool::getInstance();
    // Empties the pool of earlier objects, so that the later drain concerns the probe alone.
    pool->drain();
    struct Case {
        bool ok;
        bool named;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "ok " << c.ok << " named " << c.named);
        const std::size_t pooled = pool->size();
        Probe* probe =
            c.named ? createAutoreleasedWith<Probe>(&Probe::initNamed, c.ok) : createAutoreleased<Probe>(c.ok, 7);
        if (!c.ok) {
            EXPECT_EQ(probe, nullptr);
            EXPECT_EQ(Probe::alive, 0);  // freed, not leaked or left in the pool
            EXPECT_EQ(pool->size(), pooled);
            continue;
        }
        ASSERT_NE(probe, nullptr);
        // initNamed() passes on -1 and init() receives 7, so the value tells which set-up ran.
        EXPECT_EQ(probe->value(), c.named ? -1 : 7);
        EXPECT_EQ(probe->getReferenceCount(), 1u);
        EXPECT_TRUE(pool->contains(probe));
        pool->drain();
        EXPECT_EQ(Probe::alive, 0);  // the pool held the only reference
    }
}

}  // namespace
