/*
 * Exercises the scene graph's base node: child order and lookup, life-cycle callbacks, cleanup,
 * inherited opacity and colour, transforms and components. Most tests build a small tree that
 * never joins a scene and read its state straight after each call. Where running state matters,
 * the test calls onEnter() and onExit() itself on a root it keeps alive with a RefPtr. Two
 * helpers, one listing child tags in order and one comparing rectangles within a tolerance, keep
 * the expectations short.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

using NodeTest = EngineFixture;

/// A node that runs a hook from its life-cycle callbacks.
class HookNode : public Node {
public:
    static HookNode* create() { return createAutoreleased<HookNode>(); }
    std::function<void(HookNode*)> onEnterHook;
    std::function<void(HookNode*)> onExitHook;
    void onEnter() override
    {
        Node::onEnter();
        if (onEnterHook) onEnterHook(this);
    }
    void onExit() override
    {
        Node::onExit();
        if (onExitHook) onExitHook(this);
    }
};

// Tags are returned in the order the parent keeps its children, so one comparison checks both who
// is there and how they are sorted.
std::vector<int> tagsOf(const Node* parent)
{
    std::vector<int> tags;
    for (const Node* child : parent->getChildren()) tags.push_back(child->getTag());
    return tags;
}

void expectRectNear(const Rect& actual, const Rect& expected)
{
    // Rotation goes through sine and cosine, so a quarter turn leaves tiny remainders that exact
    // comparison would reject.
    constexpr float kTolerance = 1e-3f;
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kTolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kTolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, kTolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, kTolerance);
}

}  // namespace

TEST_F(NodeTest, ChildrenSortByZThenArrival)
{
    Node* parent = Node::create();
    parent->addChild(Node::create(), 1, 10);
    parent->addChild(Node::create(), -1, 11);
    parent->addChild(Node::create(), 1, 12);
    parent->addChild(Node::create(), 0, 13);
    // Z decides first: 11 at -1, then 13 at 0. Nodes 10 and 12 are both at 1 and keep the order
    // they were added in.
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{11, 13, 10, 12}));

    // A reordered child goes after the others already at its new z.
    parent->getChildByTag(10)->setLocalZOrder(-1);
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{11, 10, 13, 12}));
}

TEST_F(NodeTest, GetChildByTagAndName)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    // The third argument is a tag when it is a number and a name when it is text, as in the next
    // line.
    parent->addChild(child, 3, 7);
    parent->addChild(Node::create(), 0, "named");
    EXPECT_EQ(parent->getChildByTag(7), child);
    EXPECT_EQ(parent->getChildByTag(8), nullptr);
    ASSERT_NE(parent->getChildByName("named"), nullptr);
    EXPECT_EQ(parent->getChildByName("other"), nullptr);
    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);
    // Removal also clears the child's link to its parent, so it can be added elsewhere.
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST_F(NodeTest, LifeCycleCallbacksMayChangeTheChildren)
{
    // Nothing else holds the root, so the RefPtr keeps the tree alive for the length of the test.
    RefPtr<Node> root(Node::create());
    Node* parent = Node::create();
    root->addChild(parent);

    // On enter, the first child removes itself and adds a new sibling.
    HookNode* selfRemoving = HookNode::create();
    selfRemoving->onEnterHook = [](HookNode* n) {
        // The parent has to be fetched before the removal, which sets the link to null.
        Node* p = n->getParent();
        n->removeFromParent();
        p->addChild(Node::create(), 0, 99);
    };
    parent->addChild(selfRemoving, 0, 1);
    parent->addChild(Node::create(), 0, 2);
    // The hook changes the child list while the parent is walking it. The walk must neither skip
    // node 2 nor leave the newcomer 99 out of the running state.
    root->onEnter();
    EXPECT_EQ(tagsOf(parent), (std::vector<int>{2, 99}));
    for (const Node* child : parent->getChildren()) EXPECT_TRUE(child->isRunning());

    // On exit, a child removes its sibling while the parent removes everything.
    HookNode* remover = HookNode::create();
    remover->onExitHook = [parent](HookNode*) { parent->removeChildByTag(2); };
    // At z -5 this node sorts first, so its exit hook takes node 2 out of the list before the
    // parent's own removal has reached it.
    parent->addChild(remover, -5, 3);
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_FALSE(remover->isRunning());
    // Pairs with the onEnter() above, so the root is not destroyed while still running.
    root->onExit();
}

TEST_F(NodeTest, RemoveFromParentWithCleanupStopsActionsAndTimers)
{
    RefPtr<Node> parent(Node::create());
    // A child added to a running parent starts running at once, which the isRunning() check after
    // the removal depends on.
    parent->onEnter();
    for (const bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "cleanup" : "no cleanup");
        // A reference of its own keeps the child readable once the parent has let it go.
        RefPtr<Node> child(Node::create());
        parent->addChild(child.get());
        child->runAction(MoveBy::create(1.0f, Vec2(10.0f, 0.0f)));
        child->schedule([](float) {}, 0.5f, "tick");
        ASSERT_EQ(child->getNumberOfRunningActions(), 1u);

        child->removeFromParentAndCleanup(cleanup);
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_FALSE(child->isRunning());
        // Without cleanup the action and the timer survive the removal, so a node can be taken out
        // and put back without losing them.
        EXPECT_EQ(child->getNumberOfRunningActions(), cleanup ? 0u : 1u);
        EXPECT_EQ(child->isScheduled("tick"), !cleanup);
        // In the second round the action and the timer are still registered, so they are dropped
        // by hand before the child goes away.
        child->cleanup();
    }
    parent->onExit();
}

TEST_F(NodeTest, CascadeOpacity)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setOpacity(128);
    // Cascading is off until asked for, so the parent's 128 stays its own.
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getOpacity(), 255);
    // The child does not cascade, so its own child keeps its full opacity.
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);

    // Opacities multiply as fractions of 255: 128 * 128 / 255 = 64. The grandchild's own 255
    // leaves that 64 unchanged.
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);

    Node* late = Node::create();
    // A child added later takes on the parent's opacity at once, with no further call to set it.
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);

    // Switching off returns each child to its own value: 128 for the first, 255 for the late one.
    // The first child still cascades, so the grandchild follows it to 128.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(late->getDisplayedOpacity(), 255);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);
}

TEST_F(NodeTest, CascadeColor)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setColor(Color3B(128, 64, 255));
    EXPECT_EQ(child->getDisplayedColor(), Color3B::WHITE);

    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 64, 255));
    child->setColor(Color3B(128, 255, 0));
    // Each channel is multiplied by itself: 128 * 128 / 255 = 64, 64 * 255 / 255 = 64 and 255 * 0
    // / 255 = 0. The child's own colour is kept apart from the displayed one.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(64, 64, 0));
    EXPECT_EQ(child->getColor(), Color3B(128, 255, 0));

    // Leaving the parent ends its influence, so the displayed colour falls back to the child's
    // own.
    child->removeFromParent();
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 255, 0));
}

TEST_F(NodeTest, BoundingBoxOfTransformedNodes)
{
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 anchor;
        float rotation;
        float scaleX, scaleY;
        Rect expected;
    };
    // Each node is 100 x 50. In the first case the quarter turn makes it 50 x 100 and the scale
    // 100 x 200; centred on (300, 200), it starts at (250, 100). With a negative scale the box
    // still has a positive width, and its origin moves to the left edge.
    const Case cases[] = {
        {"centred, turned 90, doubled", {300, 200}, {0.5f, 0.5f}, 90.0f, 2.0f, 2.0f, {250, 100, 100, 200}},
        {"bottom-left anchor, scaled unevenly", {10, 20}, {0, 0}, 0.0f, 2.0f, 3.0f, {10, 20, 200, 150}},
        // Clockwise: the right edge swings down below the anchor.
        {"bottom-left anchor, turned 90 clockwise", {0, 0}, {0, 0}, 90.0f, 1.0f, 1.0f, {0, -100, 50, 100}},
        {"top-right anchor, turned 180", {0, 0}, {1, 1}, 180.0f, 1.0f, 1.0f, {0, 0, 100, 50}},
        {"mirrored by a negative scale", {0, 0}, {0, 0}, 0.0f, -1.0f, 1.0f, {-100, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setContentSize(Size(100, 50));
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setRotation(c.rotation);
        node->setScale(c.scaleX, c.scaleY);
        expectRectNear(node->getBoundingBox(), c.expected);
    }
}

TEST_F(NodeTest, ConvertBetweenNodeAndWorldSpace)
{
    Node* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2.0f);
    Node* child = Node::create();
    child->setPosition(10, 0);
    child->setRotation(90.0f);
    parent->addChild(child);

    // (5, 0) turns to (0, -5) clockwise, moves to (10, -5) in the parent, then scales and moves.
    const Vec2 world = child->convertToWorldSpace(Vec2(5, 0));
    EXPECT_NEAR(world.x, 120.0f, 1e-4f);
    EXPECT_NEAR(world.y, 90.0f, 1e-4f);

    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setContentSize(Size(30, 12));
    // Uneven scales, one of them negative, together with the rotation make the inverse a hard
    // case. Neither is zero, or there would be no way back.
    child->setScale(1.5f, -0.5f);
    for (const Vec2 p : {Vec2(0, 0), Vec2(7, -3), Vec2(-250, 1000)}) {
        const Vec2 back = child->convertToNodeSpace(child->convertToWorldSpace(p));
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
    }
}

TEST_F(NodeTest, UpdateUpdatesComponents)
{
    struct Counter : Component {
        int updates = 0;
        float time = 0.0f;
        void update(float dt) override
        {
            ++updates;
            time += dt;
        }
    };
    Node* node = Node::create();
    auto* counter = new Counter();
    counter->setName("counter");
    counter->autorelease();
    // Components are looked up by name, so the name is set before the component is added.
    ASSERT_TRUE(node->addComponent(counter));
    EXPECT_EQ(counter->getOwner(), node);

    Component* twin = Component::create();
    twin->setName("counter");
    // A name may be used once per node; the second component is refused and the first stays.
    EXPECT_FALSE(node->addComponent(twin));

    node->update(0.25f);
    node->update(0.25f);
    EXPECT_EQ(counter->updates, 2);
    EXPECT_FLOAT_EQ(counter->time, 0.5f);

    EXPECT_TRUE(node->removeComponent("counter"));
    EXPECT_EQ(node->getComponent("counter"), nullptr);
    // The count stays at 2, so a removed component gets no more updates.
    node->update(0.25f);
    EXPECT_EQ(counter->updates, 2);
}
