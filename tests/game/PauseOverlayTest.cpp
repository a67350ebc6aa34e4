// The pause overlay: its three commands in order with the host and the delegate, closing, and
// swallowing every touch so nothing reaches the paused game.
#include <gtest/gtest.h>

#include "Game/GameScene.h"
#include "ScreenFixture.h"
#include "Screens/PauseLayer.h"
#include "engine/core/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"

namespace {

// Opens the pause overlay over a full-screen probe button, taps its commands and checks what they
// caused. Host calls and delegate calls end up in the same journal, so comparing one list proves
// their order across both. A touch that leaks through shows in the probe's counter, and closing
// shows when the overlay's tag is no longer found in the running scene. Each test starts with
// openOverlay(), which builds a new scene and steps once before any touch.
constexpr int kOverlayTag = 303;

/// Writes each command into the test's journal, between the host calls.
class JournalDelegate : public PauseDelegate {
public:
    // The journal is borrowed by reference, so it must outlive the delegate.
    explicit JournalDelegate(std::vector<std::string>& journal) : journal_(journal) {}
    void restartTouched() override { journal_.push_back("delegate.restartTouched"); }
    void titleTouched() override { journal_.push_back("delegate.titleTouched"); }
    void moreAppsTouched() override { journal_.push_back("delegate.moreAppsTouched"); }

private:
    std::vector<std::string>& journal_;
};

class PauseOverlayTest : public ScreenFixture {
protected:
    /// A stand-in for the paused game: a scene with a full-screen button under the overlay.
    PauseLayer* openOverlay(PauseDelegate* delegate)
    {
        auto* scene = engine::Scene::create();
        auto* probe = engine::MenuItem::create([this](engine::Ref*) { ++touchesUnderneath_; });
        // Item and menu both have their origin at zero, so the 320 x 480 rectangle covers the
        // window from corner to corner and no touch can miss the probe.
        probe->setContentSize(engine::Size(320.0f, 480.0f));
        probe->setAnchorPoint(engine::Vec2::ZERO);
        auto* underneath = engine::Menu::createWithItem(probe);
        underneath->setPosition(engine::Vec2::ZERO);
        scene->addChild(underneath, 8);
        runScene(scene);

        PauseLayer* overlay = PauseLayer::create(delegate, false);
        // An ASSERT would not compile in a function that returns a value, so a failed creation is
        // reported here and guarded against on the next line.
        EXPECT_NE(overlay, nullptr);
        // The same number serves as z-order and tag: 303 puts the overlay above the probe's menu
        // at 8 and lets overlayInScene() find it.
        if (overlay) scene->addChild(overlay, kOverlayTag, kOverlayTag);
        step();
        return overlay;
    }
    engine::Node* overlayInScene() const
    {
        // Looks the overlay up afresh each time, because a pointer kept from before may dangle
        // once the overlay has closed.
        return engine::Director::getInstance()->getRunningScene()->getChildByTag(kOverlayTag);
    }
    static engine::Node* button(PauseLayer* overlay, int menuTag, int buttonTag)
    {
        // Gives null when the menu or the button is missing, but the overlay itself must not be
        // null.
        engine::Node* menu = overlay->getChildByTag(menuTag);
        return menu ? menu->getChildByTag(buttonTag) : nullptr;
    }

    // Binding to journal_ here is sound because the base class and its members are built before
    // this member.
    JournalDelegate delegate_{journal_};
    int touchesUnderneath_ = 0;
};

TEST_F(PauseOverlayTest, BackToGameReportsPlayThenResumesAndCloses)
{
    PauseLayer* overlay = openOverlay(&delegate_);
    tapNode(button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    // The host hears of the scene change before the delegate does; both entries come from the one
    // tap.
    EXPECT_EQ(journal_, (std::vector<std::string>{"onSceneEnter(0)", "delegate.restartTouched"}));
    EXPECT_EQ(overlayInScene(), nullptr);
    // The tap that closes the overlay must not fall through to the button beneath it.
    EXPECT_EQ(touchesUnderneath_, 0);
}

TEST_F(PauseOverlayTest, BackToTitleReportsTitleThenDelegateThenInterstitialAndCloses)
{
    PauseLayer* overlay = openOverlay(&delegate_);
    // The reference keeps the button alive after the overlay has closed, so that its enabled state
    // can still be read at the end.
    engine::RefPtr<engine::Node> pressed(button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackTitleButton));
    tapNode(pressed.get());
    // The interstitial comes last, after the delegate has been told about the title.
    EXPECT_EQ(journal_,
              (std::vector<std::string>{"onSceneEnter(1)", "delegate.titleTouched", "showInterstitialAdEveryTime()"}));
    EXPECT_EQ(overlayInScene(), nullptr);
    // The button is left disabled, so a second tap on it could not run the command twice.
    EXPECT_FALSE(dynamic_cast<engine::MenuItem*>(pressed.get())->isEnabled());
}

TEST_F(PauseOverlayTest, MoreAppsLeavesTheOverlayOpenAndUsable)
{
    PauseLayer* overlay = openOverlay(&delegate_);
    tapNode(button(overlay, PauseLayer::kTagMoreAppsMenu, PauseLayer::kTagMoreAppsButton));
    EXPECT_EQ(journal_, std::vector<std::string>{"delegate.moreAppsTouched"});
    // The very same overlay must still be there, not a new one in its place.
    ASSERT_EQ(overlayInScene(), overlay);
    // This command does not close anything, so it must not disable the closing buttons; the tap on
    // one of them below then shows that it really works.
    for (int tag : {int(PauseLayer::kTagBackGameButton), int(PauseLayer::kTagBackTitleButton)}) {
        EXPECT_TRUE(dynamic_cast<engine::MenuItem*>(button(overlay, PauseLayer::kTagMenu, tag))->isEnabled()) << tag;
    }
    tapNode(button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    EXPECT_EQ(overlayInScene(), nullptr);
}

TEST_F(PauseOverlayTest, WithoutDelegateTheClosingCommandsStillReportAndClose)
{
    const struct {
        int buttonTag;
        std::vector<std::string> journal;
    } cases[] = {
        {PauseLayer::kTagBackGameButton, {"onSceneEnter(0)"}},
        {PauseLayer::kTagBackTitleButton, {"onSceneEnter(1)", "showInterstitialAdEveryTime()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonTag);
        // The journal carries over from one round to the next, while the scene is built anew by
        // openOverlay().
        journal_.clear();
        // With a null delegate only its own entry may drop out of the journal: the host calls and
        // the closing stay as they are.
        PauseLayer* overlay = openOverlay(nullptr);
        tapNode(button(overlay, PauseLayer::kTagMenu, c.buttonTag));
        EXPECT_EQ(journal_, c.journal);
        EXPECT_EQ(overlayInScene(), nullptr);
    }
}

TEST_F(PauseOverlayTest, TouchesOutsideTheButtonsReachNothing)
{
    PauseLayer* overlay = openOverlay(&delegate_);
    // The places are near two opposite corners and in the upper middle, far from the buttons
    // around y = 144.
    for (const engine::Vec2& place :
         {engine::Vec2(5.0f, 5.0f), engine::Vec2(160.0f, 400.0f), engine::Vec2(315.0f, 475.0f)}) {
        tap(place);
        // A second finger repeats the touch with a small move of 3 points, so down, move and up of
        // another finger must be swallowed as well as a plain tap.
        touchDown(1, place);
        touchMove(1, place + engine::Vec2(3.0f, 3.0f));
        step();
        touchUp(1, place);
        step();
    }
    EXPECT_EQ(touchesUnderneath_, 0);
    EXPECT_TRUE(journal_.empty());
    EXPECT_EQ(overlayInScene(), overlay);

    // The probe does hear once the overlay has gone.
    tapNode(button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton));
    step();
    // This is the first of the places above, so the count of 1 proves that the probe could have
    // heard those touches.
    tap(engine::Vec2(5.0f, 5.0f));
    EXPECT_EQ(touchesUnderneath_, 1);
}

TEST_F(PauseOverlayTest, InvisiblePanelPlacesTheMenus)
{
    PauseLayer* overlay = openOverlay(&delegate_);
    engine::Node* panel = overlay->getChildByTag(PauseLayer::kTagPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getLocalZOrder(), 2);
    EXPECT_EQ(panel->getOpacity(), 0);
    // The panel is never seen but sets the layout: 480 x 0.3 puts it and the menu at y = 144.
    EXPECT_EQ(panel->getPosition(), engine::Vec2(160.0f, 480.0f * 0.3f));

    engine::Menu* menu = overlay->getMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), panel->getPosition());
    engine::Node* moreApps = button(overlay, PauseLayer::kTagMoreAppsMenu, PauseLayer::kTagMoreAppsButton);
    ASSERT_NE(moreApps, nullptr);
    const engine::Node* moreMenu = moreApps->getParent();
    EXPECT_FLOAT_EQ(moreMenu->getPositionX(), menu->getPositionX());
    // The lower row hangs below the upper by its button's own height plus 10 points; a button 30
    // points high would put its menu at 144 - 30 - 10 = 104.
    EXPECT_FLOAT_EQ(moreMenu->getPositionY(), menu->getPositionY() - moreApps->getContentSize().height - 10.0f);

    // The two upper buttons sit side by side, 15 points apart, and the rows do not overlap.
    const engine::Rect left = button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackGameButton)->getBoundingBox();
    const engine::Rect right = button(overlay, PauseLayer::kTagMenu, PauseLayer::kTagBackTitleButton)->getBoundingBox();
    // Both boxes are in the coordinates of the same menu, so their edges can be subtracted
    // directly.
    EXPECT_FLOAT_EQ(right.getMinX() - left.getMaxX(), 15.0f);
    // The rows belong to different menus, so both are brought to world space first; then the top
    // edge of the lower row must lie below the bottom edge of the upper.
    EXPECT_LT(moreMenu->convertToWorldSpace(moreApps->getBoundingBox().origin).y + moreApps->getContentSize().height,
              menu->convertToWorldSpace(left.origin).y);

    const engine::Node* dimmer = overlay->getChildByTag(PauseLayer::kTagDimmer);
    ASSERT_NE(dimmer, nullptr);
    EXPECT_EQ(dimmer->getOpacity(), 128);
    EXPECT_EQ(dimmer->getContentSize(), engine::Size(320.0f, 480.0f));
}

}  // namespace
