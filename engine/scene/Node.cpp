/*
 * Implements a tree of nodes with placement, inherited colour, life cycle and drawing. Geometry
 * setters only store a value and mark the local matrix dirty; getNodeToParentTransform rebuilds it
 * on the next read, and visit multiplies it down the tree. Displayed opacity and colour are
 * instead pushed to the children when they change. Actions, timers and pausing go to the installed
 * NodeRuntime, and work started while running_ is false is handed over paused. Life-cycle walks
 * use retained snapshots, because callbacks may change the child list.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/scene/Component.h"
#include "engine/scene/NodeRuntime.h"
#include "engine/scene/Scene.h"
#include "engine/simmath/SimMath.h"

namespace engine {

namespace {
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// Children added later sort after earlier ones of the same z.
uint32_t gNextArrival = 1;
// Never reset, so a node that was not drawn this frame keeps an order below every node that was.
uint32_t gNextVisitOrder = 1;

// Stops with a message when no runtime is installed. The destructor asks NodeRuntime::get()
// instead, so that nodes can also die without one.
NodeRuntime& runtime()
{
    return NodeRuntime::current();
}

/// Holds references to a snapshot of the children, so that callbacks may add or remove nodes.
class ChildrenSnapshot {
public:
    explicit ChildrenSnapshot(const std::vector<Node*>& children) : nodes_(children)
    {
        for (Node* n : nodes_) n->retain();
    }
    // A child that a callback removed may lose its last reference here, once the walk is over.
    ~ChildrenSnapshot()
    {
        for (Node* n : nodes_) n->release();
    }
    // A copy would hold the same pointers without retaining them, and both destructors would
    // release them.
    ChildrenSnapshot(const ChildrenSnapshot&) = delete;
    ChildrenSnapshot& operator=(const ChildrenSnapshot&) = delete;
    const std::vector<Node*>& nodes() const { return nodes_; }

private:
    std::vector<Node*> nodes_;
};
}  // namespace

Node::Node() = default;

Node* Node::create()
{
    return createAutoreleased<Node>();
}

Node::~Node()
{
    // The parent link is cleared first: a child that someone else still holds outlives this node
    // and must not point back to it.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    // Derived destructors have already run, so a component's onRemove sees a plain Node here.
    removeAllComponents();
    // Timers do not retain their node: drop them so that none fires on a dead one. Without a
    // Director nothing was ever scheduled.
    if (NodeRuntime* installed = NodeRuntime::get()) {
        installed->unscheduleAllForTarget(this);
        installed->removeEventListenersForTarget(this);
    }
    if (program_) program_->release();
}

bool Node::init()
{
    return true;
}

// ---- Children ----

void Node::addChild(Node* child)
{
    // The overloads fill in the child's own z, then its tag, then its name, and end in the string
    // version, which does the insertion.
    addChild(child, child ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder)
{
    addChild(child, localZOrder, child ? child->tag_ : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    if (!child) return;
    child->tag_ = tag;
    addChild(child, localZOrder, child->name_);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!child || child == this) return;
    // A node has at most one parent. To move it, hold a reference, remove it and add it again,
    // since removeChild gives up the parent's reference.
    if (child->parent_) {
        log(LogPriority::Error, "Node", "addChild: the child already has a parent");
        return;
    }
    child->retain();
    child->name_ = name;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = gNextArrival++;
    child->parent_ = this;
    // Finds the first child with a greater z, so the new one lands after its equals: adding z 0 to
    // 0, 0, 5 inserts at index 2. This needs the list to be sorted already, which setLocalZOrder
    // ensures by sorting at once.
    const auto at = std::upper_bound(children_.begin(), children_.end(), child,
                                     [](const Node* a, const Node* b) { return a->localZOrder_ < b->localZOrder_; });
    children_.insert(at, child);
    // A parent that does not cascade passes 255 and white, which leave the child's own values
    // unchanged.
    child->updateDisplayedOpacity(cascadeOpacity_ ? displayedOpacity_ : 255);
    child->updateDisplayedColor(cascadeColor_ ? displayedColor_ : Color3B::WHITE);
    // A parent that is not running yet enters its children later, from its own onEnter.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

// Looks at direct children only; among duplicates the first in drawing order wins. The search by
// name works the same way.
Node* Node::getChildByTag(int tag) const
{
    for (Node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    for (Node* child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

void Node::removeChild(Node* child, bool cleanup)
{
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // The exit callbacks run while the child is still linked, so they can reach its parent and
    // scene.
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, a child that was running keeps its actions and timers, paused by onExit;
    // they go on when it enters again.
    if (cleanup) child->cleanup();
    // The callbacks above may have changed the list.
    const auto again = std::find(children_.begin(), children_.end(), child);
    // If a callback has already removed the child, that nested call released it, and a second
    // release would be one too many.
    if (again == children_.end()) return;
    children_.erase(again);
    child->parent_ = nullptr;
    child->updateDisplayedOpacity(255);
    child->updateDisplayedColor(Color3B::WHITE);
    // Comes last, because it may destroy the child.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    // removeChild edits children_, so the loop needs its own list. Children that callbacks add
    // meanwhile are not in it and stay.
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) removeChild(child, cleanup);
}

// The parent may hold the last reference, so the node may no longer exist when this returns.
void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (parent_) parent_->removeChild(this, cleanup);
}

Scene* Node::getScene() const
{
    // Starts at the node itself, so a scene returns itself.
    for (const Node* n = this; n; n = n->parent_) {
        if (auto* scene = dynamic_cast<const Scene*>(n)) return const_cast<Scene*>(scene);
    }
    return nullptr;
}

void Node::sortChildrenIfNeeded()
{
    if (!childrenNeedSort_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenNeedSort_ = false;
}

// ---- Properties ----

void Node::setPosition(const Vec2& position)
{
    position_ = position;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    anchorPoint_ = anchor;
    markTransformDirty();
}

Vec2 Node::getAnchorPointInPoints() const
{
    // The anchor is a fraction of the content size: (0.5, 0.5) of 100 x 40 gives (50, 20).
    return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

void Node::setContentSize(const Size& size)
{
    contentSize_ = size;
    // The size enters the matrix through the anchor offset.
    markTransformDirty();
}

void Node::setScale(float scale)
{
    setScale(scale, scale);
}

void Node::setScale(float scaleX, float scaleY)
{
    // Goes through the virtual setters, so overrides of either axis see this change too.
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX)
{
    scaleX_ = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY)
{
    scaleY_ = scaleY;
    markTransformDirty();
}

void Node::setRotation(float degreesClockwise)
{
    rotation_ = degreesClockwise;
    markTransformDirty();
}

void Node::setLocalZOrder(int z)
{
    // Setting the same z again keeps the child's place among its equals.
    if (z == localZOrder_) return;
    localZOrder_ = z;
    if (parent_) {
        // A reordered child goes after the others of its new z, as if it had just been added.
        orderOfArrival_ = gNextArrival++;
        parent_->childrenNeedSort_ = true;
        parent_->sortChildrenIfNeeded();
    }
}

void Node::markTransformDirty()
{
    // Only the local matrix is cached. World matrices are multiplied anew on each request, so the
    // children need no marking.
    transformDirty_ = true;
}

// ---- Opacity and colour ----

void Node::setOpacity(uint8_t opacity)
{
    // The value set is kept apart from the displayed one, so it survives changes in the parent.
    realOpacity_ = opacity;
    const bool inherit = parent_ && parent_->cascadeOpacity_;
    updateDisplayedOpacity(inherit ? parent_->displayedOpacity_ : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The product is computed as int and truncated: 128 under a parent showing 128 gives 16384 /
    // 255 = 64.
    displayedOpacity_ = static_cast<uint8_t>(realOpacity_ * parentOpacity / 255);
    if (!cascadeOpacity_) return;
    for (Node* child : children_) child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (cascadeOpacity_ == enabled) return;
    cascadeOpacity_ = enabled;
    // Switching off sends 255, which takes the inherited fade off the children again.
    const uint8_t passed = enabled ? displayedOpacity_ : 255;
    for (Node* child : children_) child->updateDisplayedOpacity(passed);
}

void Node::setColor(const Color3B& color)
{
    realColor_ = color;
    const bool inherit = parent_ && parent_->cascadeColor_;
    updateDisplayedColor(inherit ? parent_->displayedColor_ : Color3B::WHITE);
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled like opacity: red 200 under a parent's 100 shows 20000 / 255 = 78.
    displayedColor_ = Color3B(static_cast<uint8_t>(realColor_.r * parentColor.r / 255),
                              static_cast<uint8_t>(realColor_.g * parentColor.g / 255),
                              static_cast<uint8_t>(realColor_.b * parentColor.b / 255));
    if (!cascadeColor_) return;
    for (Node* child : children_) child->updateDisplayedColor(displayedColor_);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (cascadeColor_ == enabled) return;
    cascadeColor_ = enabled;
    const Color3B passed = enabled ? displayedColor_ : Color3B::WHITE;
    for (Node* child : children_) child->updateDisplayedColor(passed);
}

// ---- Transforms ----

const Mat4& Node::getNodeToParentTransform() const
{
    if (!transformDirty_) return transform_;
    // translate(position) * rotate(-rotation) * scale * translate(-anchor): rotation is clockwise, y up.
    const float radians = -rotation_ * kRadiansPerDegree;
    // The ride reads bounding boxes back (rocks, wheels): the same rounding in every build.
    float sine = 0.0f;
    float cosine = 1.0f;
    simmath::sincos(radians, &sine, &cosine);
    // (a, b) is where the x axis goes and (c, d) where the y axis goes. At 90 degrees and scale 1,
    // sine is -1 and cosine 0, so (1, 0) turns to (0, -1), which is clockwise with y up.
    const float a = cosine * scaleX_, b = sine * scaleX_;
    const float c = -sine * scaleY_, d = cosine * scaleY_;
    const Vec2 anchor = getAnchorPointInPoints();
    Mat4 t;
    t.m[0] = a;
    t.m[1] = b;
    t.m[4] = c;
    t.m[5] = d;
    // Shifts the result so that the anchor lands on position_. With x 100, scale 2, no rotation
    // and an anchor offset of 10, m[12] is 80, and the anchor maps to 80 + 2 * 10 = 100.
    t.m[12] = position_.x - (a * anchor.x + c * anchor.y);
    t.m[13] = position_.y - (b * anchor.x + d * anchor.y);
    transform_ = t;
    transformDirty_ = false;
    return transform_;
}

Mat4 Node::getNodeToWorldTransform() const
{
    Mat4 world = getNodeToParentTransform();
    // Each ancestor multiplies from the left, nearest first, so a point passes through the local
    // matrix before its parents'.
    for (const Node* p = parent_; p; p = p->parent_) world = p->getNodeToParentTransform() * world;
    return world;
}

Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().inverseAffine();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    // Walks all ancestors and inverts on each call; to convert many points, fetch the matrix once
    // and apply it to each.
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const
{
    // Covers this node's own content size; children that stick out are not counted.
    return rectApplyTransform(Rect(Vec2::ZERO, contentSize_), getNodeToParentTransform());
}

// ---- Life cycle ----

void Node::onEnter()
{
    // Set before the children are walked, so that a child added by a callback is entered by
    // addChild itself, and actions started there are not paused.
    running_ = true;
    resume();
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) {
        // Skips children that a callback has moved away or that have already entered.
        if (child->parent_ == this && !child->running_) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish()
{
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) {
        if (child->parent_ == this) child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart()
{
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) {
        if (child->parent_ == this) child->onExitTransitionDidStart();
    }
}

void Node::onExit()
{
    pause();
    // Cleared before the children leave, so that a child added by one of their callbacks is not
    // entered.
    running_ = false;
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) {
        if (child->parent_ == this && child->running_) child->onExit();
    }
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    const ChildrenSnapshot snapshot(children_);
    for (Node* child : snapshot.nodes()) {
        if (child->parent_ == this) child->cleanup();
    }
}

// ---- Actions ----

Action* Node::runAction(Action* action)
{
    if (!action) return nullptr;
    // An action added before the node enters waits until onEnter calls resume().
    runtime().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions()
{
    runtime().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    runtime().removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    runtime().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const
{
    return runtime().getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const
{
    return runtime().getNumberOfRunningActionsInTarget(this);
}

// ---- Scheduling ----

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    runtime().scheduleUpdate(this, priority, !running_);
}

void Node::unscheduleUpdate()
{
    runtime().unscheduleUpdate(this);
}

void Node::update(float dt)
{
    // Components are updated only while the node's update is scheduled, which addComponent does
    // not do itself. An override of update must call this one to keep them going.
    if (components_.empty()) return;
    // A component may add or remove others while it updates. The references keep the copied
    // pointers valid, and the owner check skips those removed meanwhile.
    std::vector<Component*> snapshot(components_);
    for (Component* c : snapshot) c->retain();
    for (Component* c : snapshot) {
        if (c->getOwner() == this) c->update(dt);
    }
    for (Component* c : snapshot) c->release();
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key)
{
    runtime().schedule(std::move(callback), this, interval, NodeRuntime::REPEAT_FOREVER, 0.0f, !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key)
{
    // Repeat 0 asks for a single run after the delay.
    runtime().schedule(std::move(callback), this, 0.0f, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key)
{
    runtime().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return runtime().isScheduled(key, this);
}

void Node::unscheduleAllCallbacks()
{
    runtime().unscheduleAllForTarget(this);
}

void Node::pause()
{
    runtime().pauseTarget(this);
}

void Node::resume()
{
    runtime().resumeTarget(this);
}

// ---- Components ----

bool Node::addComponent(Component* component)
{
    // A component belongs to one node at a time; it must be removed from its owner before it can
    // be added elsewhere.
    if (!component || component->getOwner()) return false;
    // Names are unique within a node, but components without a name skip this check, so several
    // can be added.
    if (!component->getName().empty() && getComponent(component->getName())) return false;
    component->retain();
    component->setOwner(this);
    components_.push_back(component);
    component->onAdd();
    return true;
}

Component* Node::getComponent(const std::string& name) const
{
    for (Component* c : components_) {
        if (c->getName() == name) return c;
    }
    return nullptr;
}

bool Node::removeComponent(const std::string& name)
{
    const auto it =
        std::find_if(components_.begin(), components_.end(), [&](const Component* c) { return c->getName() == name; });
    if (it == components_.end()) return false;
    Component* component = *it;
    // Taken off the list before onRemove, so the callback no longer finds it by name, though its
    // owner is still set.
    components_.erase(it);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

void Node::removeAllComponents()
{
    std::vector<Component*> removed;
    // Emptying the member first lets onRemove change components_ without disturbing the loop.
    removed.swap(components_);
    for (Component* c : removed) {
        c->onRemove();
        c->setOwner(nullptr);
        c->release();
    }
}

// ---- Drawing ----

void Node::visit(Renderer* renderer, const Mat4& parentTransform)
{
    // Hides the whole subtree, whatever the children's own visibility.
    if (!visible_) return;
    sortChildrenIfNeeded();
    // Node transforms and the identity the director starts from are 2D affine.
    const Mat4 world = parentTransform.multiplyAffine(getNodeToParentTransform());
    // Indexes, not iterators: drawing never changes the children, but a visit must not crash if it does.
    std::size_t i = 0;
    // The index carries on into the second loop, which relies on the sorted list: with children at
    // -1, 0 and 2, the order is -1, this node, 0, 2.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(renderer, world);
    // Numbered between the two loops, so the visit order matches the drawing order.
    visitOrder_ = gNextVisitOrder++;
    draw(renderer, world);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world);
}

void Node::draw(Renderer*, const Mat4&) {}

void Node::setGLProgram(GLProgram* program)
{
    if (program == program_) return;
    // The node holds one reference to its program; passing null just gives it up.
    if (program) program->retain();
    if (program_) program_->release();
    program_ = program;
}

}  // namespace engine
