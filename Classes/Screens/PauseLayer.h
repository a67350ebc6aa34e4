#pragma once

#include "Screens/ModalLayer.h"

class PauseDelegate;
namespace engine {
class Menu;
class Ref;
}  // namespace engine

/// The overlay over a paused run: a dimmed screen with back-to-game, back-to-title and more-apps
/// buttons. It swallows every touch and hands its commands to the play scene.
class PauseLayer : public ModalLayer {
public:
    enum Tag {
        kTagDimmer = 1,
        kTagPanel = 2,
        kTagBackGameButton = 3,
        kTagBackTitleButton = 4,
        kTagMoreAppsButton = 5,
        kTagMenu = 6,
        kTagMoreAppsMenu = 7,
    };

    /// `delegate` is not owned and may be null. The play scene always passes false for `flag`.
    static PauseLayer* create(PauseDelegate* delegate, bool flag);
    using ModalLayer::init;
    bool init(PauseDelegate* delegate, bool flag);

    PauseDelegate* getDelegate() const { return delegate_; }
    /// The menu of the two upper buttons (tag 6), or nullptr.
    engine::Menu* getMenu() const;

    void restartTouched(engine::Ref* sender);
    void titleTouched(engine::Ref* sender);
    void moreAppsTouched(engine::Ref* sender);
    /// Escape or Start goes back to the game, as the back-to-game button does.
    void onKeyPressed(engine::EventKeyboard::KeyCode code) override;

private:
    PauseLayer();
    friend struct engine::AutoreleasedAccess;
    void addButtons();

    PauseDelegate* delegate_ = nullptr;  // not owned
};
