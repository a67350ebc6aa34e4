// Run replays: the text round trip, every kind of bad input refused with its line, and rides that a
// replay rides again the same: in a world of its own, on a taller screen, and beside a ghost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/ExpertRider.h"
#include "Game/GhostRider.h"
#include "Game/GhostTrack.h"
#include "Game/Object/CarSprite.h"
#include "Game/ReplayRider.h"
#include "Game/RideViewBuilder.h"
#include "Game/RunReplay.h"
#include "RideFixture.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RunArchive.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Sprite.h"

namespace {

// Touch steps count from 0, so with the default 50 steps the last step a touch can fall in is 49.
// The seed lies above 2147483647, so a parser or writer that passed it through a signed 32-bit
// number would break the round trip.
RunReplay sample(std::vector<RunReplay::Touch> touches, uint32_t steps = 50)
{
    RunReplay replay;
    replay.seed = 4000000001u;
    replay.touches = std::move(touches);
    replay.steps = steps;
    replay.metres = 12;
    replay.reason = "tipped over";
    return replay;
}

// Each pattern goes out through format() and back through parse(), and the whole replay is
// compared, so seed, steps, metres and reason are checked along with the touches.
TEST(RunReplayText, ReadsBackEveryTouchPattern)
{
    // The patterns range from plain alternation to ones that a single up-or-down state per step
    // can't express: a press and release within step 3, a second press while the first is held,
    // and a release with nothing pressed. The last case puts a release in step 49, the final one
    // of the 50.
    const struct {
        const char* name;
        std::vector<RunReplay::Touch> touches;
    } cases[] = {
        {"no touch", {}},
        {"presses and releases", {{0, true}, {1, false}, {7, true}, {30, false}}},
        {"held to the last step", {{5, true}}},
        {"a tap within one step", {{3, true}, {3, false}, {9, true}}},
        {"a second finger", {{2, true}, {4, true}, {6, false}, {8, false}}},
        {"a release with no press", {{1, false}}},
        {"the last step", {{48, true}, {49, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunReplay replay = sample(c.touches);
        RunReplay back;
        std::string error;
        ASSERT_TRUE(RunReplayParser::parse(replay.format(), "r.txt", back, error)) << error << "\n" << replay.format();
        EXPECT_EQ(back, replay) << replay.format();
    }
}

TEST(RunReplayText, ChangedRulesAreWrittenAndReadBackAndTheNormalOnesNeedNoLine)
{
    // Pieces 1 and 30 are the two ends of the range the parser accepts, as the refused "piece 0"
    // and "piece 31" below show. The first entry is the normal rules, for which no rules line may
    // be written.
    const RunReplay::Rules rules[] = {{}, {.rocks = false}, {.piece = 30}, {.rocks = false, .piece = 1}};
    for (const RunReplay::Rules& r : rules) {
        SCOPED_TRACE(r.describe());
        RunReplay replay = sample({{0, true}});
        replay.rules = r;
        // The leading newline in the search makes it match a line that starts with "rules ", not
        // the same letters inside another line. Both sides are booleans: the line is absent
        // exactly when the rules are normal.
        EXPECT_EQ(replay.format().find("\nrules ") == std::string::npos, r.isNormal()) << replay.format();
        RunReplay back;
        std::string error;
        ASSERT_TRUE(RunReplayParser::parse(replay.format(), "r.txt", back, error)) << error;
        EXPECT_EQ(back.rules, r);
    }
}

TEST(RunReplayText, ABusyFingerCostsABitAStep)
{
    // Presses and releases every other step for two minutes, the densest a finger goes.
    RunReplay replay = sample({}, 2 * 60 * 60);
    // 7200 steps taken two at a time give 3600 touches, down at steps 0, 4, 8 and up at 2, 6, 10.
    // One bit a step is 900 bytes, which leaves room under the 2048 limit for writing the bits as
    // text, while even a single byte for each touch would go over it.
    for (uint32_t step = 0; step < replay.steps; step += 2) replay.touches.push_back({step, step % 4 == 0});
    EXPECT_LT(replay.format().size(), 2048u);
}

// Every case must fail with one line of the form "bad.txt:LINE: text", where the text contains the
// expected words. Only the number and those words are pinned, so the rest of a message may be
// reworded freely.
TEST(RunReplayText, RefusesBadInputNamingTheLine)
{
    const std::string head = "# rolvena run 1\nseed 5\nend 60 3 front wheel down\n";
    const struct {
        std::string text;
        int line;
        const char* says;
    } cases[] = {
        {"", 0, "empty file"},
        {"# rolvena touches 1\nseed 0 5\n", 1, "not a run replay"},
        {"# rolvena run 1\nend 60 3 front wheel down\n", 2, "no seed line"},
        {"# rolvena run 1\nseed 5\n", 2, "no end line"},
        {"# rolvena run 1\nseed -5\n", 2, "seed must be"},
        {"# rolvena run 1\nseed 4294967296\n", 2, "seed must be"},
        {"# rolvena run 1\nseed 5 6\n", 2, "seed must be"},
        {"# rolvena run 1\nseed 5\nseed 5\n", 3, "second seed"},
        {"# rolvena run 1\nseed 5\nend 0 3 front wheel down\n", 3, "steps must be"},
        {"# rolvena run 1\nseed 5\nend 99999999999 3 front wheel down\n", 3, "steps must be"},
        {"# rolvena run 1\nseed 5\nend 60 -3 front wheel down\n", 3, "metres"},
        {"# rolvena run 1\nseed 5\nend 60 3 bored\n", 3, "unknown reason"},
        {"# rolvena run 1\nseed 5\nfinger AB\n", 3, "before the end"},
        {head + "finger A*\n", 4, "not a step character"},
        {head + "finger AAAAAAAAAAB\n", 4, "down after the end"},
        {head + "finger A B\n", 4, "one word"},
        {head + "extra 60 d\n", 4, "below the end"},
        {head + "extra 9 d\nextra 4 u\n", 5, "out of order"},
        {head + "extra 9 dx\n", 4, "of d and u"},
        {head + "touch 3 down\n", 4, "unknown line"},
        {head + "rules\n", 4, "rules: empty"},
        {head + "rules no-rocks no-rocks\n", 4, "once each"},
        {head + "rules piece 31\n", 4, "piece must be from 1 to 30"},
        {head + "rules piece 0\n", 4, "piece must be"},
        {head + "rules piece\n", 4, "piece must be"},
        {head + "rules gravity 2\n", 4, "is not no-rocks or piece N"},
        {head + "rules no-rocks\nrules piece 2\n", 5, "a second rules line"},
        {head + "\x01\x02\x7f\n", 4, "binary"},
        {head + "finger " + std::string(2000, 'A') + "\n", 4, "longer than"},
        {head + std::string(RunReplayParser::kMaxBytes, '#'), 0, "larger than"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 80 characters because the oversized case would otherwise print its
        // whole text on a failure.
        SCOPED_TRACE(c.text.substr(0, 80));
        RunReplay replay;
        std::string error;
        EXPECT_FALSE(RunReplayParser::parse(c.text, "bad.txt", replay, error));
        // rfind with start position 0 can match at the front of the string and nowhere else, so
        // this is a test for a prefix.
        EXPECT_EQ(error.rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

/// Rides in real play scenes: touches go through the touch layer, frames through the Director.
class RunReplayRideTest : public RideFixture {
protected:
    // A bound for a ride that doesn't crash: 12000 frames are 200 seconds at 60 frames a second. A
    // ride stopped here returns without a crash.
    static constexpr int kMaxFrames = 12000;

    void TearDown() override
    {
        // The ghost switch and the kept tracks are static and outlive the test, so they are reset
        // here, where it also happens after a failed ASSERT has left a test early.
        GhostRider::setEnabledForLaunch(false);
        GhostTrack::clear();
        RideFixture::TearDown();
    }

    struct Ride {
        // Read from the world after the loop, so for a crashed ride it carries the end that the
        // crash gave it. The frame-by-frame lists below stop one frame earlier, since the crash
        // frame isn't recorded.
        RunReplay replay;
        std::vector<std::string> trace;  // the bicycle's bodies, bit for bit, after every frame
        uint32_t ghostFrames = 0;        // frames in which a ghost stood beside the player
        uint32_t outOfStep = 0;          // of them, frames in which it showed another step than the player's
        uint32_t ghostSteps = 0;         // its world's, when the player's run ended
        // The state in the last recorded frame, not whether the ghost was hidden at some time
        // during the ride.
        bool ghostHidden = false;
        // Filled together with `ghost`, in frames where the layer has a ghost, so entry i of both
        // lists belongs to the same frame. Both stay empty on a ride without one.
        std::vector<uint32_t> steps;     // the player's world's steps after every frame
        std::vector<std::string> ghost;  // what the ghost drew after every frame (drawn())
    };

    static std::string bodyBits(const b2Body* body)
    {
        // Raw bytes are compared instead of floats with a tolerance, because a tiny difference in
        // physics grows over a ride. Six floats make 24 bytes a body, so the three bodies of a
        // frame take 72.
        const float values[] = {body->GetPosition().x,       body->GetPosition().y,       body->GetAngle(),
                                body->GetLinearVelocity().x, body->GetLinearVelocity().y, body->GetAngularVelocity()};
        // The length is passed explicitly, since the bytes of a float can be zero and would end a
        // C string early.
        return std::string(reinterpret_cast<const char*>(values), sizeof values);
    }

    /// Frame, rear wheel and front wheel as drawn, bit for bit: place, turn and picture.
    static std::string drawn(const engine::Node* frame, const engine::Node* rear, const engine::Node* front)
    {
        std::string bits;
        for (const engine::Node* node : {frame, rear, front}) {
            const float values[] = {node->getPositionX(), node->getPositionY(), node->getRotation()};
            // The picture is compared by the address of its sprite frame, so two bicycles match
            // when they share the same frame object, not merely equal-looking ones. A node that
            // isn't a sprite contributes a null pointer.
            const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
            const engine::SpriteFrame* picture = sprite ? sprite->getSpriteFrame() : nullptr;
            bits.append(reinterpret_cast<const char*>(values), sizeof values);
            bits.append(reinterpret_cast<const char*>(&picture), sizeof picture);
        }
        return bits;
    }
    static std::string drawn(const GhostRider& ghost)
    {
        // Both words returned here differ in length from the packed bytes of three nodes, so
        // neither can be mistaken for a drawn bicycle. The children are expected in the order
        // frame, rear wheel, front wheel, the order in which the lockstep lists are built.
        if (!ghost.isVisible()) return "gone";
        const auto& sprites = ghost.getChildren();
        return sprites.size() == 3 ? drawn(sprites[0], sprites[1], sprites[2]) : "not three sprites";
    }

    /// Rides `seed` with the expert autopilot's presses, or with `script`'s touches when given.
    Ride ride(uint32_t seed, const RunReplay* script = nullptr)
    {
        // The seed has to be set before the play scene is entered, as the world created there
        // takes it for its run. Set later, it would leave this ride on another road.
        RandomHelper::setSeed(seed);
        enterPlay();
        startRun();
        ExpertRider pilot(seed);
        Ride out;
        bool down = false;
        std::size_t next = 0;
        for (int frame = 0; frame < kMaxFrames && !car()->getIsDead(); ++frame) {
            if (script) {
                // Touches go in before the frame is stepped, while the world's step count still
                // equals the step they were recorded in. The inner loop sends all touches of one
                // step in order, so a tap within a single step survives. The touches must be
                // sorted by step: one whose step has passed would hold back all that follow.
                for (; next < script->touches.size() && script->touches[next].step == world_->getSteps(); ++next) {
                    script->touches[next].down ? press() : release();
                }
            } else if (const bool want = pilot.decide(buildRideView(*world_, frame)); want != down) {
                // The pilot says what it wants in each frame, but a touch is sent only when that
                // changes, so holding down for 20 frames is one press and one release.
                down = want;
                down ? press() : release();
            }
            step();
            // Leaving before the recording below keeps the crash frame out of every list.
            if (car()->getIsDead()) break;
            out.trace.push_back(bodyBits(car()->getCarBody()) + bodyBits(car()->getWheelLeftBody()) +
                                bodyBits(car()->getWheelRightBody()));
            if (GhostRider* ghost = scene_->getGameLayer()->getGhost()) {
                if (ghost->isVisible()) {
                    ++out.ghostFrames;
                    // The comparison adds 1 when the ghost shows another step than the player's
                    // world and 0 otherwise.
                    out.outOfStep += ghost->getShownStep() != world_->getSteps();
                }
                out.ghostHidden = !ghost->isVisible();
                out.ghostSteps = ghost->getTrack().getSteps();
                out.steps.push_back(world_->getSteps());
                out.ghost.push_back(drawn(*ghost));
            }
        }
        // The world records the touches it received, so a scripted ride returns a newly made
        // replay and not a copy of its script. That is what makes comparing the two meaningful.
        out.replay = world_->getReplay();
        return out;
    }

    /// `run` cut to its first `touches` touches and ridden to its crash.
    static RunReplay cutAndCrashed(const RunReplay& run, std::size_t touches)
    {
        RunReplay cut = run;
        // Without the min, a count larger than the run has would make resize append default
        // touches.
        cut.touches.resize(std::min(touches, cut.touches.size()));
        // The recorded end no longer fits the shortened touches. The steps, metres and reason of
        // the result come from the probe's world once it has ridden to its crash.
        cut.steps = 1;
        ReplayRider probe(cut);
        probe.rideToEnd();
        EXPECT_TRUE(probe.hasCrashed());
        return probe.getWorld()->getReplay();
    }

    /// What a ghost of `run` draws after each step, up to its crash ("gone").
    static std::vector<std::string> lockstepOf(const RunReplay& run)
    {
        // The first entry is taken before any step, so entry n is the picture after n steps. A run
        // that crashes in step 500 gives 501 entries, the last being "gone".
        std::vector<std::string> drawnAfter;
        ReplayRider beside(run);
        for (;;) {
            const CarSprite* bicycle = beside.getWorld()->getCar();
            drawnAfter.push_back(beside.hasCrashed()
                                     ? "gone"
                                     : drawn(bicycle, bicycle->getWheelLeftSprite(), bicycle->getWheelRightSprite()));
            if (beside.hasCrashed()) return drawnAfter;
            beside.step();
        }
    }

    static void storeBest(const RunReplay& best)
    {
        // addRun returns the number of the kept run, which setBestRun then files under place 1.
        // The distance is stored by a separate call below, and both are needed for the run to
        // stand as the best.
        RunArchive::transact([&] { RunArchive::setBestRun(1, RunArchive::addRun(best)); });
        PrivateUserDefault::setNormalBestScore(1, best.metres);
    }

    static void useWindow(float width, float height)
    {
        engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
        view->setFrameSize(width, height);
        // With the width fixed, the design height follows the window's shape: 1.5 times the width
        // at 640 x 960 and about 1.78 times at 720 x 1280. The taller window therefore shows more
        // of the world at the same scale.
        view->setDesignResolutionSize(GameWorld::kRideWidth, GameWorld::kRideHeight,
                                      engine::ResolutionPolicy::FIXED_WIDTH);
    }
};

TEST_F(RunReplayRideTest, ARunMadeAt640x960VerifiesFromItsTextAndRidesTheSameAt720x1280)
{
    const Ride made = ride(21);
    const RunReplay& replay = made.replay;
    // These floors keep the test from passing on a run that crashes at once, where there would be
    // hardly anything to differ.
    ASSERT_GE(replay.metres, 50) << "the run must really ride";
    ASSERT_GT(replay.touches.size(), 100u);
    EXPECT_EQ(replay.seed, 21u);
    EXPECT_EQ(replay.steps, world_->getSteps());
    EXPECT_EQ(replay.metres, scene_->getScore());
    EXPECT_EQ(replay.reason, world_->getCrashReason());

    RunReplay read;
    std::string error;
    ASSERT_TRUE(RunReplayParser::parse(replay.format(), "made.txt", read, error)) << error;
    // From here on the parsed copy is ridden instead of the original, so anything lost in the text
    // would show up as a different ride.
    ASSERT_EQ(read, replay);
    const ReplayRider::Verdict here = ReplayRider::verify(read);
    EXPECT_TRUE(here.verified) << here.line;
    EXPECT_EQ(here.line, "verified: " + std::to_string(replay.metres) + " m in " + std::to_string(replay.steps) +
                             " frames (" + replay.reason + ")");

    useWindow(720, 1280);
    ASSERT_GT(engine::Director::getInstance()->getWinSize().height, 560.0f);
    const ReplayRider::Verdict taller = ReplayRider::verify(read);
    EXPECT_TRUE(taller.verified) << taller.line;
    // verify() rides in a world of its own. This ride sends the same touches through the play
    // scene and its touch layer, so that path is held to the same result in the taller window.
    const Ride again = ride(21, &read);
    EXPECT_EQ(again.replay, replay) << "the touches, steps, distance and crash of the 640 x 960 run";
    EXPECT_EQ(again.trace, made.trace);
}

// A run ridden on one piece says so, and rides again under its own rules whatever the switches are
// now; without them it is another ride.
TEST_F(RunReplayRideTest, AReplayRidesUnderTheRulesItSays)
{
    // The expert's presses for a while, then none: the ride ends on any road.
    RunReplay script = ride(24).replay;
    script.touches.resize(script.touches.size() / 4);
    // Set after the script was recorded, so the script comes from a normal ride and just the ride
    // below is under changed rules.
    GameWorld::setDevSwitches({.rocks = false, .forcedPiece = 5});
    const RunReplay replay = ride(24, &script).replay;
    // The switches go back to normal before verifying, so the rules can come from nowhere but the
    // replay itself.
    GameWorld::resetDevSwitches();
    ASSERT_GT(replay.steps, 0u) << "the run ended";
    EXPECT_EQ(replay.rules, (RunReplay::Rules{.rocks = false, .piece = 5}));
    const ReplayRider::Verdict verdict = ReplayRider::verify(replay);
    EXPECT_TRUE(verdict.verified) << verdict.line;
    // Seed, touches and recorded end stay the same and the rules alone are dropped, so the failure
    // to verify shows that they matter to the ride.
    RunReplay normal = replay;
    normal.rules = {};
    EXPECT_FALSE(ReplayRider::verify(normal).verified);
}

TEST_F(RunReplayRideTest, AReplayOfAnotherSeedOrOtherTouchesDoesNotVerify)
{
    RunReplay replay = ride(22).replay;
    ASSERT_TRUE(ReplayRider::verify(replay).verified);
    RunReplay otherSeed = replay;
    ++otherSeed.seed;
    const ReplayRider::Verdict seed = ReplayRider::verify(otherSeed);
    EXPECT_FALSE(seed.verified);
    EXPECT_EQ(seed.line.rfind("differs: ", 0), 0u) << seed.line;
    RunReplay lateTouch = replay;
    // One touch is taken out of the middle, not moved. From there on a press lacks its release or
    // a release its press, while the first half of the ride is unchanged.
    lateTouch.touches.erase(lateTouch.touches.begin() + static_cast<long>(lateTouch.touches.size() / 2));
    EXPECT_FALSE(ReplayRider::verify(lateTouch).verified);
}

TEST_F(RunReplayRideTest, TheGhostLeavesThePlayersRideUnchangedAndLeavesWhenItsRunCrashed)
{
    // The reference for all three cases below: the same seed ridden with the ghost off.
    const Ride without = ride(23);
    ASSERT_GT(without.trace.size(), 1000u);
    EXPECT_EQ(scene_->getGameLayer()->getGhost(), nullptr) << "off by default";

    // A short stored best: its ghost crashes while the player still rides.
    RunReplay best = without.replay;
    best.touches.resize(best.touches.size() / 4);
    best.steps = 1;
    ReplayRider probe(best);
    probe.rideToEnd();
    ASSERT_TRUE(probe.hasCrashed());
    best = probe.getWorld()->getReplay();
    // The ghost has to crash before the player does, or the checks that it hides and stops at its
    // last step would have nothing to see.
    ASSERT_LT(best.steps, without.replay.steps);
    // Each ride below is kept at its crash, and would be the next ride's best.
    const auto storeBest = [best] {
        RunArchive::transact([best] { RunArchive::setBestRun(1, RunArchive::addRun(best)); });
        PrivateUserDefault::setNormalBestScore(1, best.metres);
    };

    // The ghost stepped beside the player, as its own world draws it after each step.
    std::vector<std::string> lockstep;
    ReplayRider beside(best);
    for (;;) {
        const CarSprite* bicycle = beside.getWorld()->getCar();
        lockstep.push_back(beside.hasCrashed()
                               ? "gone"
                               : drawn(bicycle, bicycle->getWheelLeftSprite(), bicycle->getWheelRightSprite()));
        if (beside.hasCrashed()) break;
        beside.step();
    }
    // One entry for the start and one after each step, so a step number can be used directly as an
    // index.
    ASSERT_EQ(lockstep.size(), best.steps + 1u);

    const struct {
        const char* name;
        uint32_t aheadSteps;  // ridden ahead before the ride starts
    } cases[] = {
        {"not ridden ahead: it steps beside the player and catches up", 0},
        {"ridden ahead in part", 400},
        {"ridden ahead to its crash", UINT32_MAX},
    };
    GhostRider::setEnabledForLaunch(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeBest();
        // Tracks are cleared before this case asks for its own, so that it doesn't start with one
        // that an earlier case has already ridden. Holding the pointer also keeps the track alive,
        // which makes comparing its address after the ride meaningful.
        GhostTrack::clear();
        const std::shared_ptr<GhostTrack> track = GhostTrack::forReplay(best);
        ASSERT_NE(track, nullptr);
        // UINT32_MAX marks riding ahead until the crash, done in repeated short calls. The other
        // values name a step for the track to reach.
        if (c.aheadSteps == UINT32_MAX) {
            while (!track->isRiddenOut()) track->rideAhead(std::chrono::milliseconds(1));
            EXPECT_EQ(track->getCrashStep(), best.steps);
        } else {
            track->reach(c.aheadSteps);
        }

        const Ride with = ride(23);
        ASSERT_NE(scene_->getGameLayer()->getGhost(), nullptr);
        EXPECT_EQ(&scene_->getGameLayer()->getGhost()->getTrack(), track.get()) << "the track ridden ahead";
        EXPECT_EQ(with.trace, without.trace) << "frame by frame, bit for bit";
        EXPECT_EQ(with.replay, without.replay);
        EXPECT_GT(with.ghostFrames, 1000u);
        EXPECT_EQ(with.outOfStep, 0u) << "the ghost as far into its run as the player";
        EXPECT_TRUE(with.ghostHidden);
        EXPECT_EQ(with.ghostSteps, best.steps) << "it rode its run to the crash, and no further";
        ASSERT_EQ(with.ghost.size(), with.steps.size());
        // Counts the matching frames from the start and stops at the first difference, so a
        // failure names one step instead of reporting every later frame as well.
        std::size_t same = 0;  // frames drawn as the ghost stepped beside the player drew them
        auto besideAt = [&](uint32_t step) -> const std::string& {
            // Steps past the ghost's crash read the last entry, "gone". With a crash in step 500,
            // step 730 looks up entry 500.
            return lockstep.at(std::min<std::size_t>(step, best.steps));
        };
        while (same < with.ghost.size() && with.ghost[same] == besideAt(with.steps[same])) ++same;
        // The message is evaluated only when the check fails, and then `same` is below the size.
        // On success it equals the size and must not be used as an index.
        EXPECT_EQ(same, with.ghost.size()) << "drawn otherwise at step " << with.steps[same];
        const auto gone = std::find(with.ghost.begin(), with.ghost.end(), "gone");
        ASSERT_NE(gone, with.ghost.end());
        EXPECT_EQ(with.steps[static_cast<std::size_t>(gone - with.ghost.begin())], best.steps)
            << "it leaves in its crash step";
    }
}

TEST_F(RunReplayRideTest, AfterThePlayersCrashTheGhostRidesOnToTheEndOfItsOwnRun)
{
    const RunReplay whole = ride(24).replay;
    ASSERT_GT(whole.touches.size(), 200u);
    // Both riders share the seed and the first quarter of the touches, so they ride alike until
    // the player's touches run out.
    const RunReplay player = cutAndCrashed(whole, whole.touches.size() / 4);
    // A ghost that crashes a little after the player (seen before the result screen comes), and
    // one that rides on long after.
    std::optional<RunReplay> soon;
    // Adds one touch at a time until the crash falls into the wanted window. If the player crashes
    // at step 1000, a ghost crashing from 1011 to 1089 is taken, which lies inside the 110 frames
    // watched below.
    for (std::size_t touches = whole.touches.size() / 4 + 1; !soon && touches < whole.touches.size(); ++touches) {
        const RunReplay ghost = cutAndCrashed(whole, touches);
        if (ghost.steps > player.steps + 10 && ghost.steps < player.steps + 90) soon = ghost;
    }
    ASSERT_TRUE(soon.has_value()) << "no cut of the run crashes soon after the player's";
    // The long ghost has to outlast those 110 frames with room to spare, so that it is still
    // riding when the watching ends.
    ASSERT_GT(whole.steps, player.steps + 200);

    const struct {
        const char* name;
        RunReplay ghost;
    } cases[] = {{"the ghost crashes 10-90 steps later", *soon}, {"the ghost rides on for long", whole}};
    GhostRider::setEnabledForLaunch(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GhostTrack::clear();
        storeBest(c.ghost);
        const std::vector<std::string> lockstep = lockstepOf(c.ghost);
        const Ride crashed = ride(24, &player);
        ASSERT_EQ(crashed.replay.steps, player.steps);
        GhostRider* ghost = scene_->getGameLayer()->getGhost();
        ASSERT_NE(ghost, nullptr);
        ASSERT_EQ(ghost->getShownStep(), player.steps) << "beside the player up to the crash";
        // Frame by frame until the result screen takes over: a step a frame, drawn as its own world
        // draws it, and gone in its crash step.
        uint32_t frames = 0;
        for (; engine::Director::getInstance()->getRunningScene() == scene_ && frames < 110; ++frames) {
            step();
            // Frame 0 is the first after the player's crash, so the ghost should be one step past
            // it: a crash at step 1000 expects 1001 here.
            const uint32_t expected = player.steps + frames + 1;
            ASSERT_EQ(drawn(*ghost), lockstep.at(std::min<std::size_t>(expected, c.ghost.steps))) << "frame " << frames;
            // Once the ghost has crashed its picture is still compared, as "gone", but the step it
            // shows is no longer checked.
            if (expected <= c.ghost.steps) {
                EXPECT_EQ(ghost->getShownStep(), expected);
            }
        }
        // Reaching 110 means the play scene was still the running one throughout. Two seconds are
        // 120 frames, so the watching stops shortly before the change.
        EXPECT_EQ(frames, 110u) << "the result screen waits two seconds";
        // True for the ghost that crashes soon after and false for the long one, so the two cases
        // check both outcomes.
        EXPECT_EQ(ghost->hasCrashed(), c.ghost.steps < player.steps + 110);
    }
}

TEST_F(RunReplayRideTest, WithTheGhostOnARunOfAFreeSeedRidesTheBestRunsRoad)
{
    const RunReplay best = ride(777).replay;
    RunArchive::transact([&] { RunArchive::setBestRun(1, RunArchive::addRun(best)); });
    PrivateUserDefault::setNormalBestScore(1, best.metres);
    // ride() fixed the seed at 777, and that would otherwise decide the seed of every case below.
    // With both settings cleared, the first two cases start with no seed chosen.
    RandomHelper::setRunSeedBase(std::nullopt);
    RandomHelper::clearSeed();

    // The case with a fixed seed has to come last, because setSeed stays in force for the scenes
    // entered after it.
    const struct {
        const char* name;
        bool ghost;
        std::optional<uint32_t> chosen;  // a seed the launch fixed
        bool ridesBest;
    } cases[] = {
        {"ghost off: a fresh seed", false, std::nullopt, false},
        {"ghost on: the best run's road", true, std::nullopt, true},
        {"ghost on, seed fixed: the fixed seed", true, 31u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GhostRider::setEnabledForLaunch(c.ghost);
        if (c.chosen) RandomHelper::setSeed(*c.chosen);
        enterPlay();
        // The seed is settled on entering the scene, so no run needs to be started to read it.
        const uint32_t seed = world_->getReplay().seed;
        EXPECT_EQ(seed == best.seed, c.ridesBest) << seed;
        if (c.chosen) {
            EXPECT_EQ(seed, *c.chosen);
        }
        // The ghost depends on the switch alone: with the seed fixed at 31 it is still there,
        // though the player's road isn't the best run's.
        EXPECT_EQ(scene_->getGameLayer()->getGhost() != nullptr, c.ghost);
    }
    GhostRider::setEnabledForLaunch(false);
}

}  // namespace
