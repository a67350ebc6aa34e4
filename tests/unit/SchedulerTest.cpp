/*
 * Drives the engine frame by frame and checks when scheduled work runs. Nodes, timers and actions
 * write entries into one journal held by the fixture, and frame() empties it, runs one frame and
 * returns what was written, so a test can compare whole frames as ordered lists. SetUp() must put
 * a scene on stage first, because addNode() hangs its nodes there. Tests that count calls or
 * references step the engine directly instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using Journal = std::vector<std::string>;

/// A node whose update writes its name into a journal and then runs an optional hook.
class UpdateNode : public Node {
public:
    static UpdateNode* create(const std::string& name, Journal* journal)
    {
        // The pool holds the new node, so it needs a parent or a RefPtr before the pool drains.
        // The journal is borrowed and must outlive the updates.
        UpdateNode* node = createAutoreleased<UpdateNode>();
        node->name_ = name;
        node->journal_ = journal;
        return node;
    }
    void update(float) override
    {
        journal_->push_back(name_ + ".update");
        // Runs after the name is written, so whatever the hook changes happens in the middle of
        // the walk. Calling an empty std::function would throw, hence the check.
        if (hook) hook();
    }
    std::function<void()> hook;

private:
    Journal* journal_ = nullptr;
};

/// An action that never ends and notes every step.
class StepAction : public ActionInterval {
public:
    static StepAction* create(std::function<void()> onStep)
    {
        auto* action = new StepAction();
        action->initWithDuration(1.0f);
        action->onStep_ = std::move(onStep);
        action->autorelease();
        return action;
    }
    void step(float) override { onStep_(); }
    // Overrides the one-second duration set in create(): the action keeps stepping however much
    // time passes.
    bool isDone() const override { return false; }

private:
    std::function<void()> onStep_;
};

class SchedulerTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        scene = Scene::create();
        runScene(scene);
    }
    UpdateNode* addNode(const std::string& name)
    {
        UpdateNode* node = UpdateNode::create(name, &journal);
        scene->addChild(node);
        return node;
    }
    Scheduler* scheduler() { return Director::getInstance()->getScheduler(); }
    /// Runs one frame and returns what it wrote.
    Journal frame()
    {
        journal.clear();
        step();
        return journal;
    }

    Scene* scene = nullptr;
    Journal journal;
};

TEST_F(SchedulerTest, FrameRunsActionsThenUpdatesByPriorityThenTimersInOrderScheduled)
{
    UpdateNode* a = addNode("a");
    UpdateNode* b = addNode("b");
    UpdateNode* c = addNode("c");
    // a and c share the default priority and keep their scheduling order; b comes last here, but
    // its -1 puts it ahead of both.
    a->scheduleUpdate();
    c->scheduleUpdate();
    b->scheduleUpdateWithPriority(-1);
    // Timers go by order of scheduling, not by node.
    c->schedule([this](float) { journal.push_back("c.timer"); }, 0.0f, "t");
    a->schedule([this](float) { journal.push_back("a.timer"); }, 0.0f, "t");
    c->runAction(StepAction::create([this] { journal.push_back("c.action"); }));

    const Journal expected = {"c.action", "b.update", "a.update", "c.update", "c.timer", "a.timer"};
    EXPECT_EQ(frame(), expected);
    EXPECT_EQ(frame(), expected);
}

TEST_F(SchedulerTest, ChangesDuringTheWalkApplyAtOnceForRemovalsAndNextFrameForAdditions)
{
    UpdateNode* a = addNode("a");
    UpdateNode* b = addNode("b");
    UpdateNode* late = addNode("late");
    a->scheduleUpdate();
    b->scheduleUpdate();
    // Runs inside a's update, while b still waits in the same walk. b is dropped at once and never
    // updates; late and the one-shot timer wait for the next frame, even though timers run after
    // updates.
    a->hook = [&] {
        b->unscheduleUpdate();
        late->scheduleUpdate();
        a->scheduleOnce([this](float) { journal.push_back("a.once"); }, 0.0f, "once");
        // Keeps the changes from being made again next frame. It has to come last, because the
        // assignment may destroy the closure that is running.
        a->hook = nullptr;
    };

    EXPECT_EQ(frame(), (Journal{"a.update"}));
    EXPECT_EQ(frame(), (Journal{"a.update", "late.update", "a.once"}));
    EXPECT_EQ(frame(), (Journal{"a.update", "late.update"}));
}

TEST_F(SchedulerTest, TimersFireByIntervalRepeatAndDelay)
{
    // The expected frames take 60 to the second: 0.5 s is 30 frames, 0.1 s is 6, and a delay of
    // 0.05 s is 3, with 12 more for each 0.2 s, giving 3, 15, 27. The repeat count leaves out the
    // first call, so 2 means three calls.
    struct Case {
        const char* name;
        float interval;
        unsigned int repeat;
        float delay;
        std::vector<int> frames;  // frames (1-based) in which the callback runs, out of 40
    };
    const Case cases[] = {
        {"every frame, 3 calls", 0.0f, 2, 0.0f, {1, 2, 3}},
        {"once after half a second", 0.0f, 0, 0.5f, {30}},
        {"every 0.1 s, 3 calls", 0.1f, 2, 0.0f, {6, 12, 18}},
        {"delay 0.05 then every 0.2 s", 0.2f, 2, 0.05f, {3, 15, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> fired;
        int frameNumber = 0;
        Node* node = addNode("timer");
        scheduler()->schedule([&](float) { fired.push_back(frameNumber); }, node, c.interval, c.repeat, c.delay, false,
                              "key");
        // The callback reads frameNumber by reference, so it must hold the new number before each
        // step.
        for (frameNumber = 1; frameNumber <= 40; ++frameNumber) step();
        EXPECT_EQ(fired, c.frames);
        EXPECT_FALSE(scheduler()->isScheduled("key", node));
        node->removeFromParent();
    }
}

TEST_F(SchedulerTest, TimerMayUnscheduleAndRescheduleItselfFromItsCallback)
{
    Node* node = addNode("n");
    int calls = 0;
    // Removes its own timer while that timer is firing, then adds it again under the same key on
    // the first two calls. The third does not, so the rest of the ten steps add no call.
    std::function<void(float)> callback = [&](float) {
        ++calls;
        node->unschedule("k");
        if (calls < 3) node->schedule(callback, 0.0f, "k");
    };
    node->schedule(callback, 0.0f, "k");
    step(10);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(node->isScheduled("k"));
}

TEST_F(SchedulerTest, PausedNodeAndPausedDirectorStopUpdatesTimersAndActions)
{
    UpdateNode* a = addNode("a");
    a->scheduleUpdate();
    a->schedule([this](float) { journal.push_back("a.timer"); }, 0.0f, "t");
    a->runAction(StepAction::create([this] { journal.push_back("a.action"); }));
    const Journal running = {"a.action", "a.update", "a.timer"};
    ASSERT_EQ(frame(), running);

    a->pause();
    EXPECT_TRUE(frame().empty());
    a->resume();
    EXPECT_EQ(frame(), running);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch*, Event*) {
        journal.push_back("touch");
        return false;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    Director::getInstance()->pause();
    // frame() clears the journal after this touch is made, so "touch" in the result means that it
    // was delivered during the step, while the director was paused.
    touchDown(0, Vec2(10, 10));
    EXPECT_EQ(frame(), (Journal{"touch"}));
    Director::getInstance()->resume();
    EXPECT_EQ(frame(), running);
}

TEST_F(SchedulerTest, UnscheduledTargetIsReleased)
{
    RefPtr<UpdateNode> node = UpdateNode::create("n", &journal);
    step();  // drain the pool: only our holder and the scheduler keep it now
    // Taken as a baseline, so the checks need only the one reference that scheduling adds and
    // unscheduling gives back.
    const unsigned int held = node->getReferenceCount();
    scheduler()->scheduleUpdate(node.get(), 0, false);
    EXPECT_EQ(node->getReferenceCount(), held + 1);
    scheduler()->unscheduleUpdate(node.get());
    EXPECT_EQ(node->getReferenceCount(), held);
}

}  // namespace
