/*
 * Replaces the running scene, directly or through a fade, and checks the exact order of the
 * life-cycle hooks. Scenes append entries such as "a.exit" to one journal owned by the test, which
 * is cleared between phases so that a comparison covers just the hooks since then. Time is counted
 * in stepped frames, so the fade's switch and end are checked to the frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Transition.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using Journal = std::vector<std::string>;

/// A scene that writes each life-cycle hook, and its destruction, into a journal.
class HookScene : public Scene {
public:
    static HookScene* create(const std::string& name, Journal* journal)
    {
        HookScene* scene = createAutoreleased<HookScene>();
        // The journal is attached after construction; a scene made any other way would dereference
        // null in note(), at the latest when destroyed.
        scene->name_ = name;
        scene->journal_ = journal;
        return scene;
    }
    ~HookScene() override { note("destroyed"); }
    void onEnter() override
    {
        Scene::onEnter();
        note("enter");
    }
    void onEnterTransitionDidFinish() override
    {
        Scene::onEnterTransitionDidFinish();
        note("enterDone");
    }
    void onExitTransitionDidStart() override
    {
        Scene::onExitTransitionDidStart();
        note("exitStart");
    }
    void onExit() override
    {
        Scene::onExit();
        note("exit");
    }
    void cleanup() override
    {
        Scene::cleanup();
        note("cleanup");
    }

private:
    void note(const char* hook) { journal_->push_back(name_ + "." + hook); }
    Journal* journal_ = nullptr;
};

class TransitionTest : public EngineFixture {
protected:
    Director* director() { return Director::getInstance(); }
    /// Steps until the journal grows or `limit` frames pass; returns the frames stepped.
    int stepUntilNews(int limit)
    {
        // Counts from the present size, so the journal need not be empty. News in the last frame
        // and no news both return `limit`, so pass a limit above the expected count.
        const std::size_t known = journal.size();
        for (int frame = 1; frame <= limit; ++frame) {
            step();
            if (journal.size() != known) return frame;
        }
        return limit;
    }
    // Scenes hold a raw pointer to this and write to it even from their destructor, so it must
    // outlive them.
    Journal journal;
};

TEST_F(TransitionTest, ReplaceSceneSwitchesBeforeTheNextDraw)
{
    runScene(HookScene::create("a", &journal));
    EXPECT_EQ(journal, (Journal{"a.enter", "a.enterDone"}));
    journal.clear();
    HookScene* b = HookScene::create("b", &journal);
    director()->replaceScene(b);
    // replaceScene() only queues the switch; no hook runs until the next step.
    EXPECT_TRUE(journal.empty());
    step();
    EXPECT_EQ(journal, (Journal{"a.exitStart", "a.exit", "a.cleanup", "b.enter", "b.enterDone", "a.destroyed"}));
    EXPECT_EQ(director()->getRunningScene(), b);
}

TEST_F(TransitionTest, FadeSwitchesHalfWayAndHandsOverAtTheEnd)
{
    runScene(HookScene::create("a", &journal));
    journal.clear();
    HookScene* b = HookScene::create("b", &journal);
    director()->replaceScene(TransitionFade::create(0.5f, b));

    step();
    EXPECT_EQ(journal, (Journal{"a.exitStart"}));
    EXPECT_TRUE(director()->isInTransition());
    EXPECT_FALSE(director()->getEventDispatcher()->isEnabled());

    // The transition's clock starts in the frame after it enters: 0.25 s is 15 frames later.
    journal.clear();
    EXPECT_EQ(stepUntilNews(30), 15);
    EXPECT_EQ(journal, (Journal{"a.exit", "a.cleanup", "b.enter"}));

    journal.clear();
    // The second half of the fade: b has entered but gets enterDone only now, 30 frames after the
    // transition entered.
    EXPECT_EQ(stepUntilNews(30), 15);
    EXPECT_EQ(journal, (Journal{"b.enterDone", "a.destroyed"}));
    EXPECT_EQ(director()->getRunningScene(), b);
    EXPECT_FALSE(director()->isInTransition());
    EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
    EXPECT_TRUE(b->isRunning());
}

TEST_F(TransitionTest, ReplacedBeforeItEndsLeavesNoSceneHalfOnStage)
{
    struct Case {
        const char* name;
        int framesBeforeReplace;
        Journal expected;
    };
    // The fade enters in frame 1, switches in frame 16 and ends in frame 31, so 5 and 20 fall on
    // either side of the switch. The exitStart of "a" came in frame 1 and is cleared away; "b"
    // gets none, as it never finished entering.
    const Case cases[] = {
        {"before the switch", 5, {"a.exit", "a.cleanup", "c.enter", "c.enterDone"}},
        {"after the switch", 20, {"b.exit", "b.cleanup", "c.enter", "c.enterDone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director()->reset();
        journal.clear();
        runScene(HookScene::create("a", &journal));
        // Holds a reference so that b can still be asked isRunning() after its transition is
        // dropped.
        RefPtr<HookScene> b = HookScene::create("b", &journal);
        director()->replaceScene(TransitionFade::create(0.5f, b.get()));
        step(c.framesBeforeReplace);
        journal.clear();
        HookScene* next = HookScene::create("c", &journal);
        director()->replaceScene(next);
        step();
        // "a" may be destroyed in the same frame; what matters is the hooks before it.
        Journal hooks;
        for (const std::string& entry : journal) {
            if (entry.find("destroyed") == std::string::npos) hooks.push_back(entry);
        }
        EXPECT_EQ(hooks, c.expected);
        EXPECT_FALSE(b->isRunning());
        EXPECT_EQ(director()->getRunningScene(), next);
        // The fade had disabled events and never reached its end, so replacing it must enable them
        // again.
        EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
    }
}

}  // namespace
