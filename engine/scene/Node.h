#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Component;
class GLProgram;
class Renderer;
class Scene;

/// A node of the scene graph. Coordinates are points in the parent's space, origin bottom-left,
/// y up; rotation is degrees clockwise. A parent retains its children.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    ~Node() override;
    virtual bool init();

    // Children. Children are kept sorted by z-order, then by the order they were added.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    /// The scene this node is in, or nullptr.
    Scene* getScene() const;

    // Properties.
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }
    virtual void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    /// The x scale (nodes scaled unevenly report x).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setRotation(float degreesClockwise);
    float getRotation() const { return rotation_; }
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }

    // Opacity and colour. With cascading on, a node passes its displayed value on to its children.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return realOpacity_; }
    uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return realColor_; }
    const Color3B& getDisplayedColor() const { return displayedColor_; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // Transforms.
    const Mat4& getNodeToParentTransform() const;
    Mat4 getNodeToWorldTransform() const;
    Mat4 getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// The content rectangle transformed into the parent's space (axis-aligned hull).
    Rect getBoundingBox() const;

    // Life cycle, called by the director and by addChild/removeChild on a running parent.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return running_; }
    /// Stops all actions and scheduled callbacks of this node and its children.
    virtual void cleanup();

    // Actions (they wait while the node is not running).
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // Scheduling.
    /// Calls update(dt) every frame, in the order the targets were scheduled (priority 0).
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    /// Calls `callback` every `interval` seconds (0: every frame) until unscheduled by `key`.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    /// Pauses / resumes this node's actions, update and timers (not its children's).
    void pause();
    void resume();

    // Components (updated by Node::update).
    bool addComponent(Component* component);
    Component* getComponent(const std::string& name) const;
    bool removeComponent(const std::string& name);
    void removeAllComponents();

    // Drawing.
    /// Visits children with z < 0, draws itself, then visits the rest.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform);
    virtual void draw(Renderer* renderer, const Mat4& transform);
    void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const { return program_; }

    /// This node's place in the last frame's drawing order (higher is drawn later, on top);
    /// the event dispatcher orders scene-graph listeners by it.
    uint32_t getVisitOrder() const { return visitOrder_; }

protected:
    Node();
    friend struct AutoreleasedAccess;
    void markTransformDirty();
    void sortChildrenIfNeeded();

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::vector<Component*> components_;
    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    int localZOrder_ = 0;
    uint32_t orderOfArrival_ = 0;
    int tag_ = INVALID_TAG;
    std::string name_;
    bool visible_ = true;
    bool running_ = false;
    bool childrenNeedSort_ = false;
    uint8_t realOpacity_ = 255;
    uint8_t displayedOpacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B realColor_;
    Color3B displayedColor_;
    bool cascadeColor_ = false;
    GLProgram* program_ = nullptr;  // retained
    uint32_t visitOrder_ = 0;
    mutable Mat4 transform_;
    mutable bool transformDirty_ = true;
};

}  // namespace engine
