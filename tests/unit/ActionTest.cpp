/*
 * Runs timed actions on a node in a running scene and checks position, scale, opacity, sprite
 * frame and callback counts at chosen moments. Time moves in two ways: step() runs whole frames of
 * 1/60 s, while advance() hands the action manager a time of any length, so that a test can land
 * inside an action or cross its end. The ease test uses neither and drives its action by hand.
 * Expected values are worked out from the elapsed time, so changing a duration or a frame count
 * means working them out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/action/ActionEase.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Animate.h"
#include "engine/assets/Animation.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

// Frame times are summed as floats and the sums are inexact, so positions and scales are compared
// within this margin. Two checks after longer runs use a wider 0.01.
constexpr float kTolerance = 1e-3f;

class ActionTest : public EngineFixture {
protected:
    // The node joins a scene that is already running, so an action given to it starts to move at
    // the next step() or advance().
    void SetUp() override
    {
        EngineFixture::SetUp();
        scene = Scene::create();
        runScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    ActionManager* actions() { return Director::getInstance()->getActionManager(); }
    /// Advances the actions alone by uneven frame times.
    void advance(float dt) { actions()->update(dt); }

    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, ActionsWaitUntilTheirNodeRuns)
{
    // Without a parent the node is not running: 60 frames, twice the length of the move, leave it
    // at the origin with its action still counted.
    Node* offstage = Node::create();
    offstage->runAction(MoveBy::create(0.5f, Vec2(50, 0)));
    step(60);
    EXPECT_EQ(offstage->getPosition(), Vec2::ZERO);
    EXPECT_EQ(offstage->getNumberOfRunningActions(), 1u);

    scene->addChild(offstage);
    // 15 frames are 0.25 s, half of the 0.5 s move, hence x = 25. The second spent off the stage
    // does not count.
    step(15);
    EXPECT_NEAR(offstage->getPositionX(), 25.0f, kTolerance);

    offstage->removeFromParentAndCleanup(false);  // onExit pauses, no cleanup
    step(30);
    EXPECT_NEAR(offstage->getPositionX(), 25.0f, kTolerance);
    // Adding the node again resumes the move where it paused: 15 more frames take x from 25 to 50,
    // and the finished action leaves the count.
    scene->addChild(offstage);
    step(15);
    EXPECT_NEAR(offstage->getPositionX(), 50.0f, kTolerance);
    EXPECT_EQ(offstage->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, EaseCurvesAtStartMiddleAndEnd)
{
    struct Case {
        const char* name;
        ActionInterval* (*make)(ActionInterval*);
        float expected[5];  // at t = 0, 0.25, 0.5, 0.75, 1
    };
    // With rate r, ease in gives t^r and ease out t^(1/r), so at t = 0.25 and rate 2 they give
    // 0.0625 and 0.5. In-out joins two halves, 0.5 * (2t)^r and 1 - 0.5 * (2 - 2t)^r: at rate 2, t
    // = 0.25 gives 0.125 and t = 0.75 gives 0.875. The rate of 0.3 checks that the halves still
    // mirror each other and meet at 0.5 when the rate is below 1.
    const Case cases[] = {
        {"in, rate 2",
         [](ActionInterval* a) -> ActionInterval* { return EaseIn::create(a, 2.0f); },
         {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}},
        {"out, rate 2",
         [](ActionInterval* a) -> ActionInterval* { return EaseOut::create(a, 2.0f); },
         {0.0f, 0.5f, std::sqrt(0.5f), std::sqrt(0.75f), 1.0f}},
        {"in-out, rate 2",
         [](ActionInterval* a) -> ActionInterval* { return EaseInOut::create(a, 2.0f); },
         {0.0f, 0.125f, 0.5f, 0.875f, 1.0f}},
        {"in-out, rate 0.3",
         [](ActionInterval* a) -> ActionInterval* { return EaseInOut::create(a, 0.3f); },
         {0.0f, 0.5f * std::pow(0.5f, 0.3f), 0.5f, 1.0f - 0.5f * std::pow(0.5f, 0.3f), 1.0f}},
    };
    const float times[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the origin, so that the case does not start from the x = 100 where the one
        // before it ended.
        node->setPosition(Vec2::ZERO);
        // The action is not handed to the manager, so the RefPtr holds it through the loop.
        // startWithTarget has to come before the first update, as it gives the action its node.
        RefPtr<ActionInterval> ease = c.make(MoveTo::create(1.0f, Vec2(100, 0)));
        ease->startWithTarget(node);
        for (int i = 0; i < 5; ++i) {
            ease->update(times[i]);
            EXPECT_NEAR(node->getPositionX(), 100.0f * c.expected[i], 1e-3f) << "t = " << times[i];
        }
    }
}

TEST_F(ActionTest, SequenceCarriesLeftoverTimeAndEndsExactlyAtItsDuration)
{
    node->runAction(Sequence::create(MoveBy::create(0.3f, Vec2(30, 0)), MoveBy::create(0.2f, Vec2(0, 20))));
    struct Step {
        float dt;
        Vec2 position;
        std::size_t running;
    };
    // The total times are 0.1, 0.45 and 0.5 s. At 0.45 s the second move has had 0.15 of its 0.2
    // s, so y = 20 * 0.75 = 15.
    const Step steps[] = {
        {0.1f, {10, 0}, 1},
        {0.35f, {30, 15}, 1},  // 0.15 s past the first move goes to the second
        {0.05f, {30, 20}, 0},
    };
    for (const Step& s : steps) {
        advance(s.dt);
        EXPECT_NEAR(node->getPositionX(), s.position.x, kTolerance);
        EXPECT_NEAR(node->getPositionY(), s.position.y, kTolerance);
        EXPECT_EQ(node->getNumberOfRunningActions(), s.running);
    }
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsLongAsTheLongest)
{
    node->runAction(Spawn::create(MoveBy::create(0.5f, Vec2(50, 0)), ScaleTo::create(0.2f, 2.0f)));
    // After 0.1 s the move is a fifth done (x = 10) and the 0.2 s scale is halfway from 1 to 2.
    advance(0.1f);
    EXPECT_NEAR(node->getPositionX(), 10.0f, kTolerance);
    EXPECT_NEAR(node->getScale(), 1.5f, kTolerance);
    // At 0.45 s the scale ended long ago and holds at 2, while the spawn still counts as running
    // because the move needs 0.5 s.
    advance(0.35f);
    EXPECT_NEAR(node->getPositionX(), 45.0f, kTolerance);
    EXPECT_NEAR(node->getScale(), 2.0f, kTolerance);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    advance(0.05f);
    EXPECT_NEAR(node->getPositionX(), 50.0f, kTolerance);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatCarriesLeftoverTimeIntoTheNextRound)
{
    int rounds = 0;
    node->runAction(
        Repeat::create(Sequence::create(MoveBy::create(0.2f, Vec2(10, 0)), CallFunc::create([&] { ++rounds; })), 3));
    // One round lasts 0.2 s. At 0.25 s one round is done and 0.05 s of the next adds 2.5, so x =
    // 12.5. At 0.55 s two rounds and 0.15 s give 20 + 7.5 = 27.5.
    advance(0.25f);
    EXPECT_NEAR(node->getPositionX(), 12.5f, kTolerance);
    EXPECT_EQ(rounds, 1);
    advance(0.3f);
    EXPECT_NEAR(node->getPositionX(), 27.5f, kTolerance);
    EXPECT_EQ(rounds, 2);
    advance(0.05f);
    EXPECT_NEAR(node->getPositionX(), 30.0f, kTolerance);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, DelayThenCallbackFiresInTheFrameWhereTheDelayEnds)
{
    int calledInFrame = 0;
    int frame = 0;
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { calledInFrame = frame; })));
    // The callback reads `frame` during the step, so it stores the number of the frame in
    // progress. Frames count from 1 because 0 means not called yet, and the cap of 40 ends the
    // loop if the callback never fires. 0.5 s are 30 frames.
    for (frame = 1; frame <= 40 && calledInFrame == 0; ++frame) step();
    EXPECT_EQ(calledInFrame, 30);
}

TEST_F(ActionTest, RepeatForeverKeepsItsPhaseOverUnevenFrames)
{
    int beats = 0;
    node->runAction(
        RepeatForever::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++beats; }))));
    Node* mover = Node::create();
    scene->addChild(mover);
    mover->runAction(RepeatForever::create(MoveBy::create(1.0f, Vec2(10, 0))));
    // 0.07 s frames never line up with 0.1 s beats: dropping the leftover would give one beat per two frames.
    for (int i = 0; i < 101; ++i) advance(0.07f);
    EXPECT_EQ(beats, 70);
    EXPECT_NEAR(mover->getPositionX(), 70.7f, 0.01f);
}

TEST_F(ActionTest, StopActionByTagStopsOnlyThatAction)
{
    Action* move = node->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    move->setTag(1);
    Action* scale = node->runAction(ScaleTo::create(1.0f, 3.0f));
    scale->setTag(2);
    // 30 frames are half of both actions. The move stops there at x = 30, while the scale goes on
    // to 3 in the next 30 frames.
    step(30);
    node->stopActionByTag(1);
    EXPECT_EQ(node->getActionByTag(1), nullptr);
    EXPECT_EQ(node->getActionByTag(2), scale);
    step(30);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 0.01f);
    EXPECT_NEAR(node->getScale(), 3.0f, kTolerance);
}

TEST_F(ActionTest, ActionsMayStopOrRemoveTheirOwnNodeWhileRunning)
{
    // A callback that stops every action of its node, the sequence included, in the middle of a step.
    int after = 0;
    node->runAction(
        Sequence::create(CallFunc::create([this] { node->stopAllActions(); }), CallFunc::create([&] { ++after; })));
    Node* doomed = Node::create();
    scene->addChild(doomed);
    doomed->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create()));
    // The delay of 0.1 s ends after 6 frames, so 10 are enough for the doomed node to be gone,
    // which leaves `node` as the scene's one child.
    step(10);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    // Stopping takes effect after the step: the rest of that step still happens, once.
    EXPECT_EQ(after, 1);
}

TEST_F(ActionTest, FadesStartFromTheCurrentOpacity)
{
    struct Case {
        const char* name;
        FiniteTimeAction* (*make)();
        uint8_t halfway;
        uint8_t end;
    };
    // From opacity 100, halfway to 255 is 177.5, which rounds to 178; halfway to 0 is 50 and
    // halfway to 200 is 150.
    const Case cases[] = {
        {"fade in", []() -> FiniteTimeAction* { return FadeIn::create(1.0f); }, 178, 255},
        {"fade out", []() -> FiniteTimeAction* { return FadeOut::create(1.0f); }, 50, 0},
        {"fade to 200", []() -> FiniteTimeAction* { return FadeTo::create(1.0f, 200); }, 150, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->setOpacity(100);
        // The action of the case before has run its full 60 frames by now, so two fades never
        // overlap.
        node->runAction(c.make());
        step(30);
        EXPECT_EQ(node->getOpacity(), c.halfway);
        step(30);
        EXPECT_EQ(node->getOpacity(), c.end);
    }
}

TEST_F(ActionTest, AnimateShowsEachFrameInTurnAndCanRestoreTheOriginal)
{
    Texture2D* texture = Texture2D::createWithPixels(64, 16, std::vector<uint8_t>(64 * 16 * 4, 255), "frames");
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(SpriteFrame::create(texture, Rect(16.0f * i, 0, 16, 16), false, Vec2::ZERO, Size(16, 16)));
    }
    SpriteFrame* original = SpriteFrame::createWithTexture(texture);
    Sprite* sprite = Sprite::createWithSpriteFrame(original);
    scene->addChild(sprite);
    // Four frames of 0.1 s played twice last 0.8 s, or 48 frames of the loop.
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.1f, 2);
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(Animate::create(animation));

    // (frames stepped so far, frame expected on screen): 6 frames of 1/60 s are exactly 0.1 s.
    const std::pair<int, SpriteFrame*> checks[] = {
        {1, frames[0]}, {6, frames[1]}, {12, frames[2]}, {23, frames[3]}, {24, frames[0]}, {47, frames[3]},
    };
    int stepped = 0;
    for (const auto& [at, expected] : checks) {
        step(at - stepped);
        stepped = at;
        EXPECT_EQ(sprite->getSpriteFrame(), expected) << "after " << at << " frames";
    }
    step(1);  // 0.8 s: the animation ends and puts the original back
    EXPECT_EQ(sprite->getSpriteFrame(), original);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
}

}  // namespace
