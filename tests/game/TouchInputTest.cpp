// The play screen's touch layer: the tap that starts the run, what it forwards during the run, the
// left/right classification and the movement deltas, and the touches it ignores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "Screens/PauseLayer.h"

namespace {

using engine::Vec2;

/// Writes every report of the touch layer as "touchBegan(100,200)", "changeTouchStatus(2)" ...
class JournalTouchDelegate : public TouchDelegate {
public:
    // The status is written as its number, so the expected strings read 1 for no finger, 2 for the
    // left half and 4 for the right half.
    void setTouchStatus(TouchStatus status) override { add("setTouchStatus", status); }
    void changeTouchStatus(TouchStatus status) override { add("changeTouchStatus", status); }
    void changeTouchMoved(Vec2 delta) override { add("changeTouchMoved", delta); }
    void touchBegan(Vec2 p) override { add("touchBegan", p); }
    void touchMoved(Vec2 p) override { add("touchMoved", p); }
    void touchEnded(Vec2 p) override { add("touchEnded", p); }

    // Kept in order of arrival, because the tests compare the order of the reports as well as
    // their content.
    std::vector<std::string> calls;

private:
    void add(const char* name, TouchStatus status)
    {
        calls.push_back(name + ("(" + std::to_string(int(status)) + ")"));
    }
    void add(const char* name, Vec2 p)
    {
        // Large enough for the longest report: a 16-letter name, two %g numbers of at most 13
        // characters each and three punctuation marks come to 45 characters.
        char text[64];
        // %g drops trailing zeros, so 100.0f is written as "100" and the expected strings stay
        // short.
        std::snprintf(text, sizeof text, "%s(%g,%g)", name, double(p.x), double(p.y));
        calls.emplace_back(text);
    }
};

using Calls = std::vector<std::string>;

class TouchInputTest : public PlayFixture {
protected:
    /// The tap-to-start screen with the journal delegate in the game layer's place.
    void enterWithJournal()
    {
        // The play screen has to be entered first, since the delegate is replaced on the touch
        // layer of that screen.
        enterPlay();
        input()->setTouchDelegate(&delegate_);
    }
    /// Returns the delegate's reports since the last call.
    Calls takeCalls()
    {
        Calls taken;
        // Swapping with an empty vector also clears the journal, so each expectation covers only
        // what came after the previous call. A bare takeCalls() discards the reports so far.
        taken.swap(delegate_.calls);
        return taken;
    }

    JournalTouchDelegate delegate_;
};

TEST_F(TouchInputTest, TheFirstTouchToEndStartsTheRunAndLaterTouchesArePartOfIt)
{
    enterWithJournal();
    // Asserted up front because the check further down expects nullptr for the same tags, and
    // would also pass if these children had never been there.
    for (int tag : {GameScene::kTagDimmer, GameScene::kTagTapToStart, GameScene::kTagHelp}) {
        ASSERT_NE(scene_->getChildByTag(tag), nullptr) << "tap-to-start child " << tag;
    }

    touchDown(0, Vec2(100.0f, 100.0f));
    step();
    touchMove(0, Vec2(120.0f, 110.0f));
    step();
    EXPECT_EQ(takeCalls(), Calls{}) << "nothing is forwarded before the run";
    EXPECT_FALSE(scene_->getIsGameStart()) << "a finger going down does not start the run";

    // The lift is what starts the run, and it is consumed by that: no touchEnded follows for it.
    touchUp(0, Vec2(120.0f, 110.0f));
    step();
    EXPECT_EQ(takeCalls(), Calls{}) << "the starting touch is not part of the run";
    EXPECT_TRUE(scene_->getIsGameStart());
    EXPECT_TRUE(scene_->getPauseMenu()->isEnabled());
    for (int tag : {GameScene::kTagDimmer, GameScene::kTagTapToStart, GameScene::kTagHelp}) {
        EXPECT_EQ(scene_->getChildByTag(tag), nullptr) << "tap-to-start child " << tag << " stays";
    }

    // The same kind of touch is now reported in full. x = 100 lies in the left half, so the status
    // goes to 2 on the way down and back to 1 on the lift, each time after the touch report
    // itself.
    tap(Vec2(100.0f, 100.0f));
    EXPECT_EQ(takeCalls(), (Calls{"touchBegan(100,100)", "setTouchStatus(2)", "changeTouchStatus(2)",
                                  "touchEnded(100,100)", "setTouchStatus(1)", "changeTouchStatus(1)"}));
}

TEST_F(TouchInputTest, AFingerDownWhenTheRunStartsIsForwardedFromThenOn)
{
    enterWithJournal();
    // This finger goes down before the run, so its touchBegan is never reported. A delegate
    // therefore has to cope with a touchMoved or touchEnded that had no touchBegan.
    touchDown(1, Vec2(250.0f, 300.0f));
    step();
    tap(Vec2(60.0f, 300.0f));  // a second finger starts the run
    ASSERT_TRUE(scene_->getIsGameStart());
    EXPECT_EQ(takeCalls(), Calls{});

    // x = 255 is in the right half and the status was still 1, so this move reports a status
    // change, which otherwise comes with a finger going down.
    touchMove(1, Vec2(255.0f, 300.0f));
    step();
    // The last move point is still (0, 0): the first move reports no movement.
    EXPECT_EQ(takeCalls(),
              (Calls{"touchMoved(255,300)", "setTouchStatus(4)", "changeTouchStatus(4)", "changeTouchMoved(0,0)"}));
    touchUp(1, Vec2(255.0f, 300.0f));
    step();
    EXPECT_EQ(takeCalls(), (Calls{"touchEnded(255,300)", "setTouchStatus(1)", "changeTouchStatus(1)"}));
}

TEST_F(TouchInputTest, MovesReportStatusEveryTimeAndChangesOnlyWhenTheHalfChanges)
{
    enterWithJournal();
    startRun();
    // Discards anything reported while the run was started, so that the first row is compared with
    // its own calls only.
    takeCalls();

    // One finger slides right across the middle and back, lifts, and a new finger moves: its first
    // move is measured from where the first finger last moved.
    enum Phase { Down, Move, Up };
    // Each row lists all reports of one event. The deltas follow from the previous move: (120,105)
    // after (110,100) gives (10,5), x from 120 to 200 gives 80, and from 200 to 150 gives -50.
    // Going down or up does not touch the stored point, so finger 1 at (310,50) is measured from
    // (150,105), which gives (160,-55).
    const struct {
        Phase phase;
        int finger;
        Vec2 point;
        Calls calls;
    } script[] = {
        // clang-format off
        {Down, 0, {100, 100}, {"touchBegan(100,100)", "setTouchStatus(2)", "changeTouchStatus(2)"}},
        {Move, 0, {110, 100}, {"touchMoved(110,100)", "setTouchStatus(2)", "changeTouchMoved(0,0)"}},
        {Move, 0, {120, 105}, {"touchMoved(120,105)", "setTouchStatus(2)", "changeTouchMoved(10,5)"}},
        {Move, 0, {200, 105}, {"touchMoved(200,105)", "setTouchStatus(4)", "changeTouchStatus(4)", "changeTouchMoved(80,0)"}},
        {Move, 0, {150, 105}, {"touchMoved(150,105)", "setTouchStatus(2)", "changeTouchStatus(2)", "changeTouchMoved(-50,0)"}},
        {Up,   0, {150, 105}, {"touchEnded(150,105)", "setTouchStatus(1)", "changeTouchStatus(1)"}},
        {Down, 1, {300, 50},  {"touchBegan(300,50)", "setTouchStatus(4)", "changeTouchStatus(4)"}},
        {Move, 1, {310, 50},  {"touchMoved(310,50)", "setTouchStatus(4)", "changeTouchMoved(160,-55)"}},
        // clang-format on
    };
    for (const auto& s : script) {
        SCOPED_TRACE(testing::Message() << "finger " << s.finger << " at " << s.point.x << "," << s.point.y);
        if (s.phase == Down) touchDown(s.finger, s.point);
        if (s.phase == Move) touchMove(s.finger, s.point);
        if (s.phase == Up) touchUp(s.finger, s.point);
        step();
        EXPECT_EQ(takeCalls(), s.calls);
    }
}

TEST_F(TouchInputTest, TouchesAfterTheCrashAreIgnoredAndStartNothing)
{
    enterWithJournal();
    startRun();
    touchDown(0, Vec2(250.0f, 100.0f));
    step();
    // Drops the reports of the finger going down, which left the status at TouchRight.
    takeCalls();
    gameLayer()->gameEnd();  // what the world calls when the bicycle crashes

    // The move goes to the left half on purpose: had it been handled, the status would have become
    // TouchLeft, and the lift would have reset it.
    touchMove(0, Vec2(100.0f, 100.0f));
    step();
    touchUp(0, Vec2(100.0f, 100.0f));
    step();
    tap(Vec2(100.0f, 100.0f));
    EXPECT_EQ(takeCalls(), Calls{});
    EXPECT_EQ(input()->getTouchStatus(), TouchStatus::TouchRight) << "the status keeps its last value";
    EXPECT_FALSE(scene_->getPauseMenu()->isEnabled()) << "a finger going up after the crash started a run again";
}

TEST_F(TouchInputTest, AFingerLiftedWhilePausedNeverEndsAndTheNextTouchAfterResumingIsNew)
{
    enterWithJournal();
    startRun();
    touchDown(0, Vec2(250.0f, 100.0f));
    step();
    takeCalls();

    // Finger 1 presses the pause button because finger 0 has to stay down through the pause.
    tapNodeWithFinger(1, pauseButton());
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(input()->isTouchEnabled());
    // The touch layer is disabled here, so this lift is lost for good: it is not reported on
    // resuming either, and the status stays TouchRight.
    touchUp(0, Vec2(250.0f, 100.0f));
    step();
    EXPECT_EQ(takeCalls(), Calls{}) << "touches reached the paused run";
    EXPECT_EQ(input()->getTouchStatus(), TouchStatus::TouchRight);

    tapNode(overlayButton(PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    ASSERT_EQ(overlay(), nullptr);
    EXPECT_TRUE(input()->isTouchEnabled());
    EXPECT_EQ(takeCalls(), Calls{}) << "the overlay's button is not a touch of the run";
    // The same finger number starts afresh with touchBegan. The status left over from before the
    // pause was right, so the left half counts as a change.
    touchDown(0, Vec2(100.0f, 100.0f));
    step();
    EXPECT_EQ(takeCalls(), (Calls{"touchBegan(100,100)", "setTouchStatus(2)", "changeTouchStatus(2)"}));
}

TEST_F(TouchInputTest, DuringTheRunTheGameLayerHandsTheFingerToTheWorld)
{
    // The journal is not installed here, so the game layer remains the delegate and the effect is
    // read from the world.
    enterPlay();
    startRun();
    ASSERT_FALSE(world()->getIsTouching()) << "the starting tap reached the world";
    touchDown(0, Vec2(100.0f, 100.0f));
    step();
    EXPECT_TRUE(world()->getIsTouching());
    touchUp(0, Vec2(100.0f, 100.0f));
    step();
    EXPECT_FALSE(world()->getIsTouching());
    // Unlike getIsTouching(), this one stays true after the finger has gone.
    EXPECT_TRUE(world()->getIsTouchedOnce());
}

struct HalfCase {
    engine::Size frame;  // pixels
    // For example, a frame 720 pixels wide has a window 320 points wide, so half is 160; one 1280
    // pixels wide has 480 points, so half is 240.
    float half;          // half the window width, points
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// HalfCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const HalfCase& c, std::ostream* os)
{
    *os << c.frame.width << "x" << c.frame.height << " pixels";
}

class TouchHalfTest : public TouchInputTest, public testing::WithParamInterface<HalfCase> {
protected:
    // Done in the constructor because GoogleTest runs it before SetUp(), so the size is known
    // before any screen is entered.
    TouchHalfTest() { useFrameSize(GetParam().frame.width, GetParam().frame.height); }
};

TEST_P(TouchHalfTest, TheMiddleOfTheScreenCountsAsLeft)
{
    const float half = GetParam().half;
    ASSERT_FLOAT_EQ(director()->getWinSize().width / 2.0f, half);
    enterWithJournal();
    startRun();
    // Both edges of the window, the exact middle and a hundredth of a point on either side of it.
    // The middle itself belongs to the left half.
    const struct {
        float x;
        TouchStatus status;
    } cases[] = {
        {0.0f, TouchStatus::TouchLeft},          {half - 0.01f, TouchStatus::TouchLeft}, {half, TouchStatus::TouchLeft},
        {half + 0.01f, TouchStatus::TouchRight}, {2.0f * half, TouchStatus::TouchRight},
    };
    for (const auto& c : cases) {
        const Vec2 point(c.x, 100.0f);
        touchDown(0, point);
        step();
        EXPECT_EQ(input()->getTouchStatus(), c.status) << "x = " << c.x;
        // Lifting the finger resets the status, so the next row cannot pass on a value left by
        // this one.
        touchUp(0, point);
        step();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, TouchHalfTest,
                         testing::Values(HalfCase{{640.0f, 960.0f}, 160.0f}, HalfCase{{720.0f, 1280.0f}, 160.0f},
                                         HalfCase{{1280.0f, 720.0f}, 240.0f}),
                         [](const testing::TestParamInfo<HalfCase>& info) {
                             // Test names may hold only letters, digits and underscores; the casts
                             // to int keep the decimal point of a float out, giving "640x960".
                             return std::to_string(int(info.param.frame.width)) + "x" +
                                    std::to_string(int(info.param.frame.height));
                         });

}  // namespace
