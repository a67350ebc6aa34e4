/*
 * Lays out menu items around the menu's origin and turns touches into selecting and activating
 * them. While the menu is on stage, its listener passes touches to the onTouch methods, which
 * follow one touch at a time through trackedTouchId_ and keep the item under the finger in
 * selectedItem_. A touch is claimed in onTouchBegan, may slide between items, and activates the
 * item it ends on. Leaving the stage or a cancelled touch drops the selection without activating
 * anything.
 */
#include "engine/scene/Menu.h"

#include "engine/platform/Touch.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeRuntime.h"

namespace engine {

namespace {
constexpr float kDefaultPadding = 5.0f;  // points between aligned items
constexpr int kNoTouch = -1;

// A node's own flag says nothing about its ancestors, so one hidden parent is enough to make the
// menu ignore touches.
bool visibleInTree(const Node* node)
{
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

float scaledWidth(const Node* n)
{
    return n->getContentSize().width * n->getScaleX();
}
float scaledHeight(const Node* n)
{
    return n->getContentSize().height * n->getScaleY();
}
}  // namespace

Menu* Menu::create()
{
    return createWithArray({});
}

Menu* Menu::createWithItem(MenuItem* item)
{
    return createWithArray({item});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    return createAutoreleasedWith<Menu>(&Menu::initWithArray, items);
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items)
{
    if (!Layer::init()) return false;
    const Size win = NodeRuntime::current().getWinSize();
    setPosition(win.width * 0.5f, win.height * 0.5f);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    for (MenuItem* item : items) {
        // Null entries are skipped, so createWithItem(nullptr) gives an empty menu.
        if (item) addChild(item);
    }
    return true;
}

Menu::~Menu()
{
    if (listener_) listener_->release();
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(kDefaultPadding);
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    if (children_.empty()) return;
    float total = padding * static_cast<float>(children_.size() - 1);
    for (const Node* child : children_) total += scaledWidth(child);
    // Widths 100 and 60 with padding 5 total 165, so x starts at -82.5. With centre anchors the
    // items land at -32.5 and 52.5, and the row ends at 82.5.
    float x = -total * 0.5f;
    for (Node* child : children_) {
        const float w = scaledWidth(child);
        child->setPosition(x + w * child->getAnchorPoint().x, 0.0f);
        x += w + padding;
    }
}

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(kDefaultPadding);
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    if (children_.empty()) return;
    float total = padding * static_cast<float>(children_.size() - 1);
    for (const Node* child : children_) total += scaledHeight(child);
    // First item on top.
    float y = total * 0.5f;
    for (Node* child : children_) {
        const float h = scaledHeight(child);
        // y is the item's top edge, so the part above the anchor is subtracted. Heights 40 and 20
        // with padding 5 start at 32.5 and, with centre anchors, give positions 12.5 and -22.5.
        child->setPosition(0.0f, y - h * (1.0f - child->getAnchorPoint().y));
        y -= h + padding;
    }
}

void Menu::onEnter()
{
    Layer::onEnter();
    // The listener is made once and kept for later entries, but registered on each entry because
    // onExit removes it. Its callbacks hold a plain this pointer.
    if (!listener_) {
        listener_ = EventListenerTouchOneByOne::create();
        listener_->retain();
        listener_->setSwallowTouches(true);
        listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    }
    NodeRuntime::current().addEventListenerWithSceneGraphPriority(listener_, this);
}

void Menu::onExit()
{
    if (listener_) NodeRuntime::current().removeEventListener(listener_);
    // A touch still in progress is forgotten here; otherwise the item would stay highlighted and
    // the old id would block new touches after the next entry.
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
    trackedTouchId_ = kNoTouch;
    Layer::onExit();
}

MenuItem* Menu::itemForTouch(Touch* touch) const
{
    // Item rects are in their parent's space, which is the menu's, so the touch is converted to
    // that space first.
    const Vec2 local = convertToNodeSpace(touch->getLocation());
    // Topmost first: later children are drawn over earlier ones.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    // A second finger is refused while one is tracked. Returning false leaves that touch
    // unclaimed.
    if (!enabled_ || trackedTouchId_ != kNoTouch || !visibleInTree(this)) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    trackedTouchId_ = touch->getID();
    selectedItem_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    if (touch->getID() != trackedTouchId_) return;
    MenuItem* item = itemForTouch(touch);
    if (item == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    // May become null when the finger is off all items; the touch stays tracked, so sliding back
    // selects again.
    selectedItem_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event* event)
{
    if (touch->getID() != trackedTouchId_) return;
    // The end may come at a point no move reported.
    onTouchMoved(touch, event);
    // State is cleared before activation, since the callback may take the menu off stage and run
    // onExit, which must find nothing selected.
    trackedTouchId_ = kNoTouch;
    MenuItem* item = selectedItem_;
    selectedItem_ = nullptr;
    if (!item) return;
    // Activation may remove this menu or the item.
    retain();
    item->retain();
    item->unselected();
    item->activate();
    item->release();
    release();
}

void Menu::onTouchCancelled(Touch* touch, Event*)
{
    if (touch->getID() != trackedTouchId_) return;
    trackedTouchId_ = kNoTouch;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = nullptr;
}

}  // namespace engine
