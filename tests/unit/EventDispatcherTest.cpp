/*
 * Checks who hears touches, custom events and keys, and in which order. Listeners write short
 * entries such as "top.began0" into a shared journal, and a test compares the whole journal, so an
 * extra, missing or misplaced call fails it. Touches are queued and delivered by step(), while
 * custom and key events are dispatched at once. Listeners bound to nodes depend on the drawing
 * order, so a frame has to be drawn before their order is relied on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Transition.h"
#include "engine/platform/Touch.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using Journal = std::vector<std::string>;

class EventDispatcherTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        scene = Scene::create();
        runScene(scene);
    }
    EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    /// A listener that writes "name.began" etc.; it claims when `claims` and swallows when `swallows`.
    EventListenerTouchOneByOne* makeListener(const std::string& name, bool claims, bool swallows = false)
    {
        // The returned listener is not registered yet; the caller chooses a node or a fixed
        // priority for it. The callbacks copy the name but write through `this`, so they belong to
        // the fixture's lifetime.
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        listener->onTouchBegan = [this, name, claims](Touch* touch, Event*) {
            journal.push_back(name + ".began" + std::to_string(touch->getID()));
            // The answer decides the rest of the touch: a listener that returns false gets no
            // moved or ended calls for that finger.
            return claims;
        };
        listener->onTouchMoved = [this, name](Touch* touch, Event*) {
            journal.push_back(name + ".moved" + std::to_string(touch->getID()));
        };
        listener->onTouchEnded = [this, name](Touch* touch, Event*) {
            journal.push_back(name + ".ended" + std::to_string(touch->getID()));
        };
        return listener;
    }
    /// A node in the scene at z-order `z` with a scene-graph listener.
    Node* addListeningNode(const std::string& name, int z, bool claims, bool swallows = false)
    {
        Node* node = Node::create();
        scene->addChild(node, z);
        dispatcher()->addEventListenerWithSceneGraphPriority(makeListener(name, claims, swallows), node);
        return node;
    }
    /// One finger down, moved and up over three frames; returns what the listeners heard.
    Journal gesture(int id = 0)
    {
        step();  // a drawn frame gives every node its place in the drawing order
        // Cleared after the first frame, so that the result holds this gesture alone and a test
        // can make several in a row.
        journal.clear();
        touchDown(id, Vec2(10, 10));
        step();
        touchMove(id, Vec2(20, 20));
        step();
        touchUp(id, Vec2(20, 20));
        step();
        return journal;
    }

    Scene* scene = nullptr;
    Journal journal;
};

TEST_F(EventDispatcherTest, NodeDrawnOnTopHearsFirst)
{
    addListeningNode("bottom", 0, false);
    addListeningNode("top", 1, false);
    Node* middle = addListeningNode("middle", 0, false);
    middle->setLocalZOrder(1);  // drawn after "top", which came first at z 1
    // Nobody claims the touch, so it passes through the three listeners and leaves began entries
    // alone.
    EXPECT_EQ(gesture(), (Journal{"middle.began0", "top.began0", "bottom.began0"}));
}

TEST_F(EventDispatcherTest, FixedPrioritiesComeBeforeAndAfterTheSceneGraph)
{
    addListeningNode("graphBottom", 0, false);
    addListeningNode("graphTop", 1, false);
    // Added out of order, so the result shows sorting by priority: -5 and -1 before the nodes,
    // then 1 and 2 after them, the lower number first.
    dispatcher()->addEventListenerWithFixedPriority(makeListener("p2", false), 2);
    dispatcher()->addEventListenerWithFixedPriority(makeListener("m1", false), -1);
    dispatcher()->addEventListenerWithFixedPriority(makeListener("p1", false), 1);
    dispatcher()->addEventListenerWithFixedPriority(makeListener("m5", false), -5);
    EXPECT_EQ(gesture(),
              (Journal{"m5.began0", "m1.began0", "graphTop.began0", "graphBottom.began0", "p1.began0", "p2.began0"}));
}

TEST_F(EventDispatcherTest, ClaimedTouchMovesAndEndsOnlyAtItsClaimers)
{
    struct Case {
        const char* name;
        bool topSwallows;
        Journal expected;
    };
    // Top and bottom claim, middle does not. Without swallowing, middle hears the began and
    // nothing later. With swallowing, the touch stops at top, and even the began does not reach
    // the nodes below.
    const Case cases[] = {
        {"claim without swallowing",
         false,
         {"top.began0", "middle.began0", "bottom.began0", "top.moved0", "bottom.moved0", "top.ended0",
          "bottom.ended0"}},
        {"claim and swallow", true, {"top.began0", "top.moved0", "top.ended0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nodes of the case before use the same names and would add their entries to the
        // journal.
        scene->removeAllChildren();
        addListeningNode("bottom", 0, true);
        addListeningNode("middle", 1, false);
        addListeningNode("top", 2, true, c.topSwallows);
        EXPECT_EQ(gesture(), c.expected);
    }
}

TEST_F(EventDispatcherTest, TwoFingersKeepTheirOwnClaimers)
{
    auto* left = makeListener("left", false);
    // Replaces the began callback alone, so the moved and ended callbacks from makeListener still
    // write. It claims by place: finger 0 at x = 10 is taken, finger 1 at x = 200 is not.
    left->onTouchBegan = [this](Touch* touch, Event*) {
        journal.push_back("left.began" + std::to_string(touch->getID()));
        return touch->getLocation().x < 100;
    };
    dispatcher()->addEventListenerWithFixedPriority(left, 1);
    dispatcher()->addEventListenerWithFixedPriority(makeListener("any", true), 2);
    touchDown(0, Vec2(10, 10));
    touchDown(1, Vec2(200, 10));
    touchMove(1, Vec2(210, 10));
    touchUp(0, Vec2(10, 10));
    touchUp(1, Vec2(210, 10));
    // Five touch events are delivered in one frame, in the order in which they were queued. Finger
    // 1 therefore moves and ends at "any" alone, while finger 0 ends at both claimers.
    step();
    EXPECT_EQ(journal, (Journal{"left.began0", "any.began0", "left.began1", "any.began1", "any.moved1", "left.ended0",
                                "any.ended0", "any.ended1"}));
}

TEST_F(EventDispatcherTest, ListenersOfNodesOffStageOrDisabledHearNothing)
{
    Node* offstage = Node::create();
    dispatcher()->addEventListenerWithSceneGraphPriority(makeListener("offstage", true), offstage);
    // The RefPtr holds the node after it has left the scene. It is removed without cleanup, so
    // that silence comes from being off the stage.
    RefPtr<Node> removed = addListeningNode("removed", 0, true);
    removed->removeFromParentAndCleanup(false);
    auto* disabled = makeListener("disabled", true);
    disabled->setEnabled(false);
    // At -1 this listener would come before the node's if it were enabled.
    dispatcher()->addEventListenerWithFixedPriority(disabled, -1);
    addListeningNode("onstage", 0, true);
    EXPECT_EQ(gesture(), (Journal{"onstage.began0", "onstage.moved0", "onstage.ended0"}));
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchHearsNothingMore)
{
    auto* second = makeListener("second", true);
    auto* first = makeListener("first", true);
    // The first listener removes the second in the middle of the dispatch. The second would be
    // next in line for the same touch, yet it must not hear even its began.
    first->onTouchBegan = [this, second](Touch*, Event*) {
        journal.push_back("first.began0");
        dispatcher()->removeEventListener(second);
        return true;
    };
    dispatcher()->addEventListenerWithFixedPriority(first, 1);
    dispatcher()->addEventListenerWithFixedPriority(second, 2);
    EXPECT_EQ(gesture(), (Journal{"first.began0", "first.moved0", "first.ended0"}));
    EXPECT_EQ(dispatcher()->getListenerCount(), 1u);
}

TEST_F(EventDispatcherTest, TouchesAreOffWhileATransitionFadeRuns)
{
    // A fixed priority ties the listener to no scene, so it is still registered after the scene is
    // replaced.
    dispatcher()->addEventListenerWithFixedPriority(makeListener("fixed", true), 1);
    Director::getInstance()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
    step();
    ASSERT_TRUE(Director::getInstance()->isInTransition());
    // The gesture takes four frames, five with the one before it, well within the 30 frames of the
    // 0.5 s fade.
    EXPECT_TRUE(gesture().empty());
    // Takes the count past 30 frames, after which the same gesture is heard in full.
    step(30);
    ASSERT_FALSE(Director::getInstance()->isInTransition());
    EXPECT_EQ(gesture(), (Journal{"fixed.began0", "fixed.moved0", "fixed.ended0"}));
}

TEST_F(EventDispatcherTest, CustomEventsReachEveryEnabledListenerOfThatName)
{
    std::vector<std::pair<std::string, void*>> heard;
    // Makes a callback that notes its name and the pointer it was given, so the check covers both
    // the order and the identity of the payload.
    auto record = [&heard](const char* who) {
        return [&heard, who](EventCustom* event) { heard.emplace_back(who, event->getUserData()); };
    };
    dispatcher()->addCustomEventListener("ShareDeHint", record("first"));
    dispatcher()->addCustomEventListener("ShareDeHint", record("second"));
    dispatcher()->addCustomEventListener("other", record("other"));
    dispatcher()->addCustomEventListener("ShareDeHint", record("disabled"))->setEnabled(false);
    int payload = 7;
    dispatcher()->dispatchCustomEvent("ShareDeHint", &payload);
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, void*>>{{"first", &payload}, {"second", &payload}}));

    heard.clear();
    dispatcher()->removeCustomEventListeners("ShareDeHint");
    // Without a payload the listeners get a null pointer, and removing one name leaves the
    // listener of "other" in place.
    dispatcher()->dispatchCustomEvent("ShareDeHint");
    dispatcher()->dispatchCustomEvent("other");
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, void*>>{{"other", nullptr}}));
}

TEST_F(EventDispatcherTest, KeysReachTheTopNodeFirstUntilAListenerStopsThem)
{
    using Key = EventKeyboard::KeyCode;
    // The listener stops one key, on pressing only; a release is written down and passed on.
    auto keyListener = [this](const std::string& name, Key stops) {
        auto* listener = EventListenerKeyboard::create();
        listener->onKeyPressed = [this, name, stops](Key code, Event* event) {
            journal.push_back(name + ".down" + std::to_string(static_cast<int>(code)));
            if (code == stops) event->stopPropagation();
        };
        listener->onKeyReleased = [this, name](Key code, Event*) {
            journal.push_back(name + ".up" + std::to_string(static_cast<int>(code)));
        };
        return listener;
    };
    Node* screen = Node::create();
    Node* overlay = Node::create();
    scene->addChild(screen, 1);
    scene->addChild(overlay, 2);
    // Enter and GamepadA are not sent in this test, so the overlay is the one listener here that
    // stops anything, and it does so for Escape.
    dispatcher()->addEventListenerWithSceneGraphPriority(keyListener("screen", Key::Enter), screen);
    dispatcher()->addEventListenerWithSceneGraphPriority(keyListener("overlay", Key::Escape), overlay);
    dispatcher()->addEventListenerWithFixedPriority(keyListener("first", Key::GamepadA), -1);
    dispatcher()->addEventListenerWithFixedPriority(keyListener("last", Key::GamepadA), 1);
    step();  // drawn once: the order on the stage is known

    const int space = static_cast<int>(Key::Space);
    const int escape = static_cast<int>(Key::Escape);
    // Space passes the four listeners in the order -1, overlay, screen, 1. Escape ends at the
    // overlay, so neither the screen nor the fixed listener after the nodes hears it.
    dispatcher()->dispatchKeyEvent(Key::Space, true);
    dispatcher()->dispatchKeyEvent(Key::Escape, true);
    dispatcher()->dispatchKeyEvent(Key::Space, false);
    const std::string s = std::to_string(space);
    const std::string e = std::to_string(escape);
    EXPECT_EQ(journal, (Journal{"first.down" + s, "overlay.down" + s, "screen.down" + s, "last.down" + s,
                                "first.down" + e, "overlay.down" + e,  // the overlay keeps Escape
                                "first.up" + s, "overlay.up" + s, "screen.up" + s, "last.up" + s}));

    journal.clear();
    overlay->removeFromParent();  // a node off the stage hears nothing
    dispatcher()->dispatchKeyEvent(Key::Escape, true);
    // With the overlay gone, nothing stops Escape, and it now reaches the screen and the last
    // listener.
    EXPECT_EQ(journal, (Journal{"first.down" + e, "screen.down" + e, "last.down" + e}));
}

}  // namespace
