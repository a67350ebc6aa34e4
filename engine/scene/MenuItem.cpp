/*
 * Implements menu items that hold a callback and a state, with one kind that shows a node per
 * state and another that cycles through sub-items. A menu drives them through selected, unselected
 * and activate; the subclasses override these to update what they show and call the base versions
 * to keep the flags and run the callback. The sprite item keeps its images as children and toggles
 * their visibility, while the toggle has just the current sub-item as a child and retains the
 * others itself.
 */
#include "engine/scene/MenuItem.h"

namespace engine {

// ---- MenuItem ----

MenuItem* MenuItem::create(const Callback& callback)
{
    return createAutoreleasedWith<MenuItem>(&MenuItem::initWithCallback, callback);
}

bool MenuItem::initWithCallback(const Callback& callback)
{
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    callback_ = callback;
    // A tint or fade given to the item shows on its images.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItem::activate()
{
    if (!enabled_ || !callback_) return;
    // The callback may remove the item (or its menu) from the scene.
    retain();
    callback_(this);
    release();
}

void MenuItem::selected()
{
    selected_ = true;
}

void MenuItem::unselected()
{
    selected_ = false;
}

void MenuItem::setEnabled(bool enabled)
{
    enabled_ = enabled;
}

Rect MenuItem::rect() const
{
    // The bounding box comes from the content size, so the subclasses set that to control the
    // touch area.
    return getBoundingBox();
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback)
{
    return createAutoreleasedWith<MenuItemSprite>(&MenuItemSprite::initWithNormalSprite, normal, selected, disabled,
                                                  callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback)
{
    return create(normal, selected, nullptr, callback);
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback)
{
    if (!initWithCallback(callback)) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    replaceImage(normal_, image);
    // Only the normal image sets the size, so the touch area stays the same when another state is
    // shown.
    setContentSize(image ? image->getContentSize() : Size::ZERO);
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    replaceImage(selected_image_, image);
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    replaceImage(disabled_, image);
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image)
{
    if (slot == image) return;
    Node* old = slot;
    // The slot is updated before the old node is compared with all three. If normal and selected
    // are both A and selected becomes B, A still matches normal_ and stays a child.
    slot = image;
    if (image && image->getParent() != this) {
        addChild(image);
        image->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        image->setPosition(Vec2::ZERO);
    }
    // One node may stand for several states: keep it while another slot still shows it.
    if (old && old != normal_ && old != selected_image_ && old != disabled_) removeChild(old, true);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility()
{
    // The disabled image wins over the selected one, and an item that is disabled without such an
    // image shows the normal one even while selected.
    Node* shown = normal_;
    if (!enabled_ && disabled_) {
        shown = disabled_;
    } else if (enabled_ && selected_ && selected_image_) {
        shown = selected_image_;
    }
    // All are hidden first and one shown last, because a node shared by two slots would otherwise
    // be hidden again by its other slot.
    for (Node* image : {normal_, selected_image_, disabled_}) {
        if (image) image->setVisible(false);
    }
    if (shown) shown->setVisible(true);
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// ---- MenuItemToggle ----

MenuItemToggle* MenuItemToggle::createWithCallback(const Callback& callback, const std::vector<MenuItem*>& items)
{
    return createAutoreleasedWith<MenuItemToggle>(&MenuItemToggle::initWithCallback, callback, items);
}

bool MenuItemToggle::initWithCallback(const Callback& callback, const std::vector<MenuItem*>& items)
{
    if (!MenuItem::initWithCallback(callback)) return false;
    for (MenuItem* item : items) addSubItem(item);
    return true;
}

MenuItemToggle::~MenuItemToggle()
{
    // Balances the retain in addSubItem, which never stores null.
    for (MenuItem* item : subItems_) item->release();
}

void MenuItemToggle::addSubItem(MenuItem* item)
{
    if (!item) return;
    item->retain();
    subItems_.push_back(item);
    // The first sub-item is shown at once, so a toggle with any items has one on display.
    if (subItems_.size() == 1) setSelectedIndex(0);
}

void MenuItemToggle::setSelectedIndex(unsigned int index)
{
    if (index >= subItems_.size()) return;
    selectedIndex_ = index;
    MenuItem* item = subItems_[index];
    // An item that is already the child is the one shown, so nothing has to be swapped.
    if (item->getParent() == this) return;
    for (MenuItem* other : subItems_) {
        // Detached items survive because subItems_ retains them; they can be added again later.
        if (other != item && other->getParent() == this) removeChild(other, false);
    }
    addChild(item);
    setContentSize(item->getContentSize());
    // The shown item covers the toggle's box whatever its own anchor.
    item->setPosition(item->getAnchorPointInPoints());
}

MenuItem* MenuItemToggle::getSelectedItem() const
{
    return selectedIndex_ < subItems_.size() ? subItems_[selectedIndex_] : nullptr;
}

void MenuItemToggle::activate()
{
    if (!enabled_ || subItems_.empty()) return;
    // Advances before the callback runs, so the callback reads the new index. With three items,
    // index 2 wraps to 0.
    setSelectedIndex((selectedIndex_ + 1) % static_cast<unsigned int>(subItems_.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    if (MenuItem* item = getSelectedItem()) item->selected();
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    // Reaches only the sub-item shown now. The menu calls this before activate, so the highlight
    // is taken off the old item before the switch.
    if (MenuItem* item = getSelectedItem()) item->unselected();
}

void MenuItemToggle::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    // Hidden sub-items are updated too, so each has the right state when its turn comes.
    for (MenuItem* item : subItems_) item->setEnabled(enabled);
}

}  // namespace engine
