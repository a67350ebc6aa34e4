// The game world through its play scene, frame by frame with synthetic touches: the wheelie start,
// the score, the three crash rules and the frame each one acts in, rock hits, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Game/ExpertRider.h"
#include "Game/Object/ItemSprite.h"
#include "Game/RideViewBuilder.h"
#include "RideFixture.h"
#include "Utils/PrivateUserDefault.h"

namespace {

// Samples the world's state before each step and compares it with what the step did, because two
// of the crash rules act on what the previous frame left behind. rideUntilCrash() returns one such
// sample per frame, tipped() and frontDown() restate those two rules over the samples, and
// expectCrashed() checks the aftermath against fixtures gathered while the bicycle was still
// whole. Where riding would be too slow or too vague, tests pose the bicycle, move rocks or push a
// contact record by hand. A second fixture records a whole autopilot run and replays its presses
// to compare the two records.
class GameWorldTest : public RideFixture {
protected:
    /// What a frame's crash rules read: the state left by the frame before.
    struct FrameStart {
        int front = 0;
        int rear = 0;
        float rotation = 0.0f;
        bool wheelie = false;
    };
    // Has to be taken before step(): afterwards the same getters describe the start of the next
    // frame.
    FrameStart frameStart() const { return {front(), rear(), car()->getRotation(), world_->getIsWheelieStarted()}; }
    // Nose up is a negative rotation, so a lean of 100 degrees passes the limit. The lean alone is
    // not enough: the rear wheel must have a contact too.
    static bool tipped(const FrameStart& s) { return s.rotation < -89.0f && s.rear > 0; }
    static bool frontDown(const FrameStart& s) { return s.wheelie && s.front > 0; }

    /// Steps until the crash (or `limit` frames), keeping the start state of every frame stepped.
    std::vector<FrameStart> rideUntilCrash(int limit)
    {
        std::vector<FrameStart> starts;
        // The last sample belongs to the frame in which the crash happened. A bicycle that is
        // already dead gives an empty list.
        while (!car()->getIsDead() && static_cast<int>(starts.size()) < limit) {
            starts.push_back(frameStart());
            step();
        }
        return starts;
    }

    std::vector<const b2Fixture*> bicycleFixtures() const
    {
        // Call this before a crash, while the three bodies exist. Afterwards the pointers serve
        // only as addresses to compare and must not be followed.
        std::vector<const b2Fixture*> fixtures;
        for (const b2Body* body : {car()->getCarBody(), car()->getWheelLeftBody(), car()->getWheelRightBody()}) {
            for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
        }
        return fixtures;
    }

    /// After a crash: the run is over once, and nothing of the bicycle is left in the contacts.
    void expectCrashed(const char* reason, const std::vector<const b2Fixture*>& fixtures)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(car()->getIsDead());
        ASSERT_NE(world_->getCrashReason(), nullptr);
        EXPECT_STREQ(world_->getCrashReason(), reason);
        EXPECT_EQ(car()->getCarBody(), nullptr);
        EXPECT_EQ(front(), 0);
        EXPECT_EQ(rear(), 0);
        // A record may hold a bicycle fixture on either side, so both are searched.
        for (const MyContact& c : contacts()->contacts) {
            EXPECT_EQ(std::count(fixtures.begin(), fixtures.end(), c.fixtureA), 0);
            EXPECT_EQ(std::count(fixtures.begin(), fixtures.end(), c.fixtureB), 0);
        }
        EXPECT_TRUE(scene_->getIsGameOver());
        // Exactly one sound is expected, so a test with several crashes must clear the recorded
        // calls before each of them.
        EXPECT_EQ(audio().count("playEffect", "SE_GameOver.mp3"), 1u);
        EXPECT_NE(world_->getChildByTag(kTagSmoke), nullptr);
    }

    /// The road surface under the start, in points.
    float startSurface() const { return world_->getRoads().front()->getPositionY() + 22.0f; }
};

TEST_F(GameWorldTest, TheWheelieStartsInTheFirstFrameWithoutFrontContactAfterATouch)
{
    enterPlay();
    startRun();
    // The drop onto the first piece: the front wheel has no contact, but nothing was touched yet.
    int airborne = 0;
    for (int i = 0; i < 90; ++i) {
        // Counts the frames that begin without front contact. If there were none, the checks that
        // nothing started would prove nothing, hence the test of this count after the loop.
        airborne += front() == 0;
        step();
        EXPECT_FALSE(world_->getIsWheelieStarted());
    }
    EXPECT_GT(airborne, 0);
    ASSERT_GT(front(), 0);

    // A tap with the front wheel down: touched, not started, and the rate reset at the release.
    press();
    step();
    release();
    step();
    EXPECT_TRUE(world_->getIsTouchedOnce());
    EXPECT_FALSE(world_->getIsWheelieStarted());
    EXPECT_FLOAT_EQ(world_->getAngularVelocity(), 1.2f);

    press();
    int frames = 0;
    for (; frames < 60 && !world_->getIsWheelieStarted(); ++frames) {
        const FrameStart start = frameStart();
        step();
        // Checks both directions: a frame that begins with the wheel down must not start the
        // wheelie, and the first one that begins without contact must. If the wheel lifts during
        // frame 3, frame 4 begins with no contact and starts it, and the loop ends with frames at
        // 5.
        EXPECT_EQ(world_->getIsWheelieStarted(), start.front <= 0) << "frame " << frames;
    }
    EXPECT_TRUE(world_->getIsWheelieStarted());
    EXPECT_GT(frames, 1) << "the front wheel stays down in the first frame of the press";
}

TEST_F(GameWorldTest, ATouchWhileTheFrontWheelIsUpStartsTheWheelieAtOnce)
{
    enterPlay();
    startRun();
    ASSERT_EQ(front(), 0) << "still dropping onto the first piece";
    press();
    step();
    EXPECT_TRUE(world_->getIsWheelieStarted());
    EXPECT_FALSE(world_->getIsTouchedOnce()) << "until the touch ends";
    release();
    step();
    EXPECT_TRUE(world_->getIsTouchedOnce());
}

TEST_F(GameWorldTest, TheScoreIsTheDistanceInWholeMetres)
{
    enterPlay();
    // None of the positions below yields this value, so finding it afterwards shows that no score
    // was reported.
    const long long kNothing = -5;
    // The expected values fit 80 points to a metre with the fraction cut off: 159.9 / 80 is 1.99
    // and gives 1, 8000 / 80 gives 100. Behind the start, -0.5 still reports 0 while -1.0 reports
    // nothing.
    const struct {
        float x;
        long long reported;
    } cases[] = {{159.9f, 1}, {160.0f, 2},       {79.99f, 0},        {8000.0f, 100},
                 {-0.5f, 0},  {-1.0f, kNothing}, {-200.0f, kNothing}};
    for (const auto& c : cases) {
        scene_->setScore(kNothing);
        car()->setPositionX(c.x);
        world_->updateScore();
        EXPECT_EQ(scene_->getScore(), c.reported) << "x = " << c.x;
    }
    scene_->setScore(kNothing);
    car()->setPositionX(800.0f);
    car()->setIsDead(true);
    world_->updateScore();
    EXPECT_EQ(scene_->getScore(), kNothing) << "a dead bicycle reports nothing";
    // The flag was set by hand without a crash, so it is put back before the fixture is torn down.
    car()->setIsDead(false);
}

TEST_F(GameWorldTest, ACrashComesInTheFirstFrameThatBeginsWithItsCondition)
{
    // Holding on for up to 1000 frames tips the bicycle over backwards; letting go after 15 brings
    // the front wheel down again while the wheelie counts as started.
    const struct {
        int holdFrames;
        const char* reason;
    } cases[] = {{1000, "tipped over"}, {15, "front wheel down"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        audio().clearCalls();
        enterAndSettle();
        const std::vector<const b2Fixture*> fixtures = bicycleFixtures();
        press();
        std::vector<FrameStart> starts = rideUntilCrash(c.holdFrames);
        release();
        // Adds nothing if the crash already came during the hold, because the loop does not run
        // for a dead bicycle.
        const std::vector<FrameStart> rest = rideUntilCrash(600);
        starts.insert(starts.end(), rest.begin(), rest.end());
        ASSERT_TRUE(car()->getIsDead()) << "no crash in " << starts.size() << " frames";
        // Every frame but the last must begin with neither condition true. Writing i + 1 < size()
        // also avoids the unsigned wrap that size() - 1 would give on an empty list.
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            EXPECT_FALSE(tipped(starts[i]) || frontDown(starts[i])) << "frame " << i << " should have crashed";
        }
        const FrameStart& last = starts.back();
        // Tipping over wins when both conditions hold, so the front wheel reason also requires
        // that the frame did not begin tipped.
        EXPECT_TRUE(std::strcmp(c.reason, "tipped over") == 0 ? tipped(last) : frontDown(last) && !tipped(last));
        expectCrashed(c.reason, fixtures);
    }
}

TEST_F(GameWorldTest, LeaningPastTheLimitInTheAirEndsTheRunOnlyOnceTheRearWheelIsDown)
{
    enterAndSettle();
    const std::vector<const b2Fixture*> fixtures = bicycleFixtures();
    // Nose up by 100 degrees with the rear wheel, now the lowest part, a few points above the road: it
    // drops for some frames leaning past the limit before that wheel lands.
    poseBicycle(engine::Vec2(100.0f, 400.0f), 100.0f);
    // The first pose is only a probe: it shows how low the wheel hangs when the bicycle is placed
    // at height 400 with this lean.
    const float wheelBottom = car()->getWheelLeftBody()->GetPosition().y * kPointsPerMeter - 13.75f;
    // Shifts the pose so that the wheel's lowest point ends 4 points above the road. With a
    // surface at 100 and a measured bottom of 350, the height becomes 400 + 100 + 4 - 350 = 154,
    // which puts the bottom at 104.
    poseBicycle(engine::Vec2(100.0f, 400.0f + startSurface() + 4.0f - wheelBottom), 100.0f);
    const std::vector<FrameStart> starts = rideUntilCrash(120);
    ASSERT_TRUE(car()->getIsDead());
    int leaningInTheAir = 0;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        leaningInTheAir += starts[i].rotation < -89.0f && starts[i].rear == 0;
        EXPECT_FALSE(tipped(starts[i])) << "frame " << i;
    }
    // Without a few such frames the test would not show that leaning alone leaves the run going.
    EXPECT_GE(leaningInTheAir, 3);
    EXPECT_TRUE(tipped(starts.back()));
    expectCrashed("tipped over", fixtures);
}

TEST_F(GameWorldTest, TippedOverIsTestedBeforeTheFrontWheel)
{
    const struct {
        bool leanBack;
        const char* reason;
    } cases[] = {{false, "front wheel down"}, {true, "tipped over"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        enterAndSettle();
        const engine::Vec2 resting = car()->getPosition();
        // Lifted clear of the road, a touch starts the wheelie at once; then back onto the road.
        poseBicycle(resting + engine::Vec2(0.0f, 40.0f), 0.0f);
        step();
        ASSERT_EQ(front(), 0);
        press();
        step();
        ASSERT_TRUE(world_->getIsWheelieStarted());
        ASSERT_FALSE(car()->getIsDead());
        poseBicycle(resting, 0.0f);
        // Steps the physics alone, so the wheel contacts appear without the world's crash rules
        // running. The next full step then begins with both wheels down and the wheelie started.
        world_->getPhysicsWorld()->Step(1.0f / 60.0f, 8, 1);
        ASSERT_GT(front(), 0);
        ASSERT_GT(rear(), 0);
        // The crash rules read the rotation the last frame gave the node.
        if (c.leanBack) car()->setRotation(-95.0f);
        // With the lean, both rules hold at the start of this frame, -95 being below -89 with the
        // rear wheel down, so the reported reason reveals which is tested first. Without it only
        // the front wheel rule applies.
        step();
        ASSERT_TRUE(car()->getIsDead());
        EXPECT_STREQ(world_->getCrashReason(), c.reason);
        // Ends the touch and lets a frame pass, so that no held finger carries over into the next
        // case.
        release();
        step();
    }
}

TEST_F(GameWorldTest, TheFrameOnTheRoadEndsTheRunInThatFrameWithNoScore)
{
    enterAndSettle();
    const std::vector<const b2Fixture*> fixtures = bicycleFixtures();
    poseBicycle(engine::Vec2(120.0f, startSurface() + 80.0f), 180.0f);  // upside down, wheels up
    const long long kNothing = -5;
    int frames = 0;
    for (; frames < 120 && !car()->getIsDead(); ++frames) {
        // No frame may begin with the body already on the road: this rule acts in the very frame
        // that makes the contact, unlike the two that read the state left by the frame before.
        EXPECT_EQ(roadRecordsOf(car()->getCarBody()), 0) << "frame " << frames;
        scene_->setScore(kNothing);
        step();
    }
    expectCrashed("frame on road", fixtures);
    EXPECT_EQ(scene_->getScore(), kNothing) << "the crash frame reports no score";
}

TEST_F(GameWorldTest, TheFrameIsFoundOnTheRoadInEitherFixtureOrder)
{
    for (bool frameFirst : {true, false}) {
        SCOPED_TRACE(frameFirst ? "frame as fixture A" : "road as fixture A");
        enterAndSettle();
        // Lifted well clear, the body has no road contact of its own, so the record pushed below
        // is the only one that can end the run.
        poseBicycle(car()->getPosition() + engine::Vec2(0.0f, 200.0f), 0.0f);
        step();
        ASSERT_EQ(roadRecordsOf(car()->getCarBody()), 0);
        b2Fixture* frame = car()->getCarBody()->GetFixtureList();
        b2Fixture* road = world_->getRoads().front()->getRoadBody()->GetFixtureList();
        const MyContact record = frameFirst ? MyContact{frame, road} : MyContact{road, frame};
        contacts()->contacts.push_back(record);
        step();
        auto& list = contacts()->contacts;
        // The physics never made this contact and so will not report its end. The record is taken
        // out here by comparing addresses, which does no harm if it has already gone.
        list.erase(std::remove(list.begin(), list.end(), record), list.end());  // its frame fixture is gone now
        ASSERT_TRUE(car()->getIsDead());
        EXPECT_STREQ(world_->getCrashReason(), "frame on road");
    }
}

TEST_F(GameWorldTest, RocksOverAWheelAreHitOneAFrameEachWithItsSound)
{
    enterAndSettle();
    scene_->setScore(400);
    // Each turn puts the bicycle's node at the last road piece and lets updateRoad() run, until
    // two rocks exist. The bound of 400 turns ends the loop if they do not come, and the ASSERT
    // below then fails.
    for (int i = 0; i < 400 && world_->getItems().size() < 2; ++i) {
        car()->setPositionX(world_->getRoads().back()->getPositionX());
        world_->updateRoad();
    }
    ASSERT_EQ(world_->getItems().size(), 2u);
    ItemSprite* firstRock = world_->getItems()[0];
    ItemSprite* secondRock = world_->getItems()[1];
    const engine::Vec2 wheel = car()->getWheelLeftSprite()->getPosition();
    // Sprite and body are placed separately, one in points and the other in metres. Both rocks now
    // overlap the same wheel, so a single check could hit either.
    for (ItemSprite* rock : {firstRock, secondRock}) {
        rock->setPosition(wheel);
        rock->getItemBody()->SetTransform(toMetres(wheel), 0.0f);
    }
    audio().clearCalls();

    world_->checkItem();
    ASSERT_EQ(world_->getItems().size(), 1u);
    EXPECT_EQ(world_->getItems()[0], secondRock) << "the older rock goes first";
    EXPECT_EQ(audio().count("playEffect", "SE_Jump.mp3"), 1u);
    // Read straight after the check, before any physics step can change the speed.
    const b2Vec2 thrown = car()->getWheelLeftBody()->GetLinearVelocity();
    EXPECT_FLOAT_EQ(thrown.x, 15.0f);
    EXPECT_FLOAT_EQ(thrown.y, 25.0f);

    world_->checkItem();
    EXPECT_TRUE(world_->getItems().empty());
    EXPECT_EQ(audio().count("playEffect", "SE_Jump.mp3"), 2u);
    world_->checkItem();
    EXPECT_EQ(audio().count("playEffect", "SE_Jump.mp3"), 2u);
}

/// One run as seen from outside.
struct RunRecord {
    // The list {30, 45} means down at frame 30 and up at frame 45.
    std::vector<int> presses;  // frames at which the finger went down or up, alternately
    int frames = 0;
    long long metres = 0;
    std::string reason;
    float carX = 0.0f;
    std::vector<int> pieces;  // ids in the order they were laid
    bool operator==(const RunRecord&) const = default;
};

class DeterminismTest : public RideFixture {
protected:
    // Stops a ride that never crashes: 200 seconds at 60 frames a second.
    static constexpr int kMaxFrames = 12000;

    /// With no script the expert autopilot rides and its presses are recorded; with one, it is replayed.
    RunRecord ride(uint32_t seed, const std::vector<int>* script)
    {
        // Comes before enterPlay(), so that random numbers drawn while the scene is built depend
        // on the seed too.
        RandomHelper::setSeed(seed);
        enterPlay();
        startRun();
        ExpertRider pilot(seed);
        RunRecord run;
        const RoadSprite* lastPiece = nullptr;
        bool down = false;
        std::size_t next = 0;
        for (; run.frames < kMaxFrames && !car()->getIsDead(); ++run.frames) {
            // In a replay, the finger changes state in the frame that the next script entry names
            // and otherwise stays as it is. With {30, 45} it goes down at 30, stays down through
            // 44 and lifts at 45.
            const bool want = script ? next < script->size() && (*script)[next] == run.frames ? !down : down
                                     : pilot.decide(buildRideView(*world_, run.frames));
            if (want != down) {
                down = want;
                down ? press() : release();
                // Replayed presses are recorded as well, so the two lists can be compared. At most
                // one change falls in a frame, which keeps the entries strictly rising.
                run.presses.push_back(run.frames);
                ++next;
            }
            step();
            // Only the address of the last piece is compared, and at most one new piece is noted
            // per frame.
            if (world_->getRoads().back() != lastPiece) {
                lastPiece = world_->getRoads().back();
                run.pieces.push_back(lastPiece->getID());
            }
        }
        run.metres = scene_->getScore();
        // A std::string must not be built from a null pointer, and the reason is null if the frame
        // limit ended the ride.
        run.reason = world_->getCrashReason() ? world_->getCrashReason() : "still riding";
        run.carX = car()->getPositionX();
        return run;
    }
};

TEST_F(DeterminismTest, TheSameSeedAndTouchesGiveTheSameRun)
{
    const RunRecord first = ride(11, nullptr);
    ASSERT_GE(first.metres, 100) << "the recorded run must really ride";
    ASSERT_GT(first.pieces.size(), 5u);
    const RunRecord replayed = ride(11, &first.presses);
    EXPECT_EQ(replayed.frames, first.frames);
    EXPECT_EQ(replayed.metres, first.metres);
    EXPECT_EQ(replayed.reason, first.reason);
    // Compared exactly, with no tolerance: even a rounding difference means that the runs
    // diverged.
    EXPECT_EQ(replayed.carX, first.carX);
    EXPECT_EQ(replayed.pieces, first.pieces);
    EXPECT_EQ(replayed.presses, first.presses);

    // The touches are the same, so a different road can come only from the seed.
    const RunRecord otherSeed = ride(12, &first.presses);
    EXPECT_NE(otherSeed.pieces, first.pieces) << "the seed chooses the road";
}

}  // namespace

TEST_F(GameWorldTest, TheBestMarkerSpritesCarryTheirZOrderAsTag)
{
    // Stored before the scene is entered, so that the best score is there when the markers are
    // built.
    PrivateUserDefault::setNormalBestScore(1, 40);
    enterPlay();
    ASSERT_NE(world_, nullptr);
    int markers = 0;
    for (const engine::Node* child : world_->getChildren()) {
        if (child->getLocalZOrder() != 12) continue;
        ++markers;
        EXPECT_EQ(child->getTag(), 12);
    }
    // The count also guards the loop above, which would pass unnoticed if no child had that order.
    EXPECT_EQ(markers, 3) << "line, sign and star";
}
