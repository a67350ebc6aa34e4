#pragma once

#include <functional>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

/// A touchable item of a Menu. The menu selects it when a touch begins on it, unselects it when
/// the finger leaves, and activates it (calls its callback) when the touch ends over it.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(const Callback& callback = nullptr);
    bool initWithCallback(const Callback& callback);

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void setCallback(const Callback& callback) { callback_ = callback; }
    /// The touch area in the parent's (the menu's) space.
    Rect rect() const;

protected:
    MenuItem() = default;
    friend struct AutoreleasedAccess;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// An item showing one of three nodes: normal, selected, disabled. A missing selected or disabled
/// image falls back to the normal one. The same node may stand for more than one state.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  const Callback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selected_image_; }
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    friend struct AutoreleasedAccess;
    void updateImagesVisibility();
    void replaceImage(Node*& slot, Node* image);

    Node* normal_ = nullptr;
    Node* selected_image_ = nullptr;
    Node* disabled_ = nullptr;
};

/// An item that cycles through sub-items; activation switches to the next one before the callback.
class MenuItemToggle : public MenuItem {
public:
    static MenuItemToggle* createWithCallback(const Callback& callback, const std::vector<MenuItem*>& items);
    bool initWithCallback(const Callback& callback, const std::vector<MenuItem*>& items);

    void addSubItem(MenuItem* item);
    void setSelectedIndex(unsigned int index);
    unsigned int getSelectedIndex() const { return selectedIndex_; }
    MenuItem* getSelectedItem() const;
    const std::vector<MenuItem*>& getSubItems() const { return subItems_; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    ~MenuItemToggle() override;

protected:
    MenuItemToggle() = default;
    friend struct AutoreleasedAccess;
    std::vector<MenuItem*> subItems_;  // retained
    unsigned int selectedIndex_ = 0;
};

}  // namespace engine
