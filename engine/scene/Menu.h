#pragma once

#include <vector>

#include "engine/scene/Layer.h"

namespace engine {

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;
class Event;

/// Holds menu items around its position: items are placed relative to the menu's origin, and the
/// align functions centre them on it. The menu claims (and swallows) a touch that begins on an
/// enabled, visible item. It is placed at the window centre when created.
class Menu : public Layer {
public:
    static Menu* create();
    static Menu* createWithItem(MenuItem* item);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <class... Items>
    static Menu* create(MenuItem* first, Items*... rest)
    {
        return createWithArray({first, rest...});
    }
    bool initWithArray(const std::vector<MenuItem*>& items);
    ~Menu() override;

    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    void onEnter() override;
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

protected:
    Menu() = default;
    friend struct AutoreleasedAccess;
    MenuItem* itemForTouch(Touch* touch) const;

    bool enabled_ = true;
    MenuItem* selectedItem_ = nullptr;
    EventListenerTouchOneByOne* listener_ = nullptr;  // retained
    int trackedTouchId_ = -1;                         // the touch this menu has claimed; -1 for none
};

}  // namespace engine
