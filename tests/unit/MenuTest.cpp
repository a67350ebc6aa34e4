/*
 * Drives a menu with simulated touches on a running scene and checks which item lights up, which
 * callback runs and which touches reach a listener below the menu. The fixture builds one scene
 * with two items, and the tests press, slide and release through its helpers, reading the outcome
 * from the items' flags, the list of activated names and the count of touches heard below. The
 * later tests build items, toggles and menus of their own and check image visibility, switching
 * and alignment without any touch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/Touch.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;

namespace {

constexpr int kFinger = 1;
constexpr int kPixelsPerPoint = 2;

/// A plain sprite of that many points.
Sprite* box(float width, float height)
{
    // Texture sizes are in pixels, so a 40 x 20 point box needs 80 x 40 pixels and 12800 bytes at
    // four per pixel.
    const int w = static_cast<int>(width) * kPixelsPerPoint, h = static_cast<int>(height) * kPixelsPerPoint;
    return Sprite::createWithTexture(
        Texture2D::createWithPixels(w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h * 4, 255), "box"));
}

/// A running scene with a menu at (100, 100) holding two 40 x 20 items, A at (0, 0) and B at (100, 0),
/// over a fixed-priority listener that claims every touch it hears.
class MenuTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        scene_ = Scene::create();
        itemA_ = makeItem("A");
        itemB_ = makeItem("B");
        itemB_->setPosition(100, 0);
        menu_ = Menu::create(itemA_, itemB_);
        // Read before the menu is moved, because the default place can no longer be seen
        // afterwards.
        defaultMenuPosition_ = menu_->getPosition();
        menu_->setPosition(100, 100);
        scene_->addChild(menu_);

        below_ = EventListenerTouchOneByOne::create();
        // Returning true claims the touch, so the count rises once for each press that gets past
        // the menu.
        below_->onTouchBegan = [this](Touch*, Event*) {
            ++belowBegan_;
            return true;
        };
        below_->onTouchMoved = [](Touch*, Event*) {};
        below_->onTouchEnded = [](Touch*, Event*) {};
        below_->onTouchCancelled = [](Touch*, Event*) {};
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(below_, 1);
        runScene(scene_);
        // The dispatcher orders scene-graph listeners by the last frame's drawing.
        step();
    }

    // Each role gets a sprite of its own, so a test can tell by visibility which state is shown.
    // The name is captured by value because the callback runs long after this call has returned.
    MenuItemSprite* makeItem(const std::string& name)
    {
        return MenuItemSprite::create(box(40, 20), box(40, 20), box(40, 20),
                                      [this, name](Ref*) { activated_.push_back(name); });
    }
    // Like move and end, steps one frame after the touch, so the checks that follow see its full
    // effect.
    void begin(const Vec2& at)
    {
        touchDown(kFinger, at);
        step();
    }
    void move(const Vec2& to)
    {
        touchMove(kFinger, to);
        step();
    }
    void end(const Vec2& at)
    {
        touchUp(kFinger, at);
        step();
    }

    Scene* scene_ = nullptr;
    Menu* menu_ = nullptr;
    MenuItemSprite* itemA_ = nullptr;
    MenuItemSprite* itemB_ = nullptr;
    EventListenerTouchOneByOne* below_ = nullptr;
    Vec2 defaultMenuPosition_;
    int belowBegan_ = 0;
    // Names in the order the callbacks ran; comparing the whole list also shows that no other item
    // fired and none fired twice.
    std::vector<std::string> activated_;
};

// Items are centred on their positions: A covers 80..120 by 90..110 on the screen and B covers
// 180..220 by 90..110. The third point misses both.
const Vec2 kOnA(110, 105);
const Vec2 kOnB(215, 95);
const Vec2 kOff(150, 200);

}  // namespace

TEST_F(MenuTest, PressSlideOffAndBackThenRelease)
{
    EXPECT_EQ(defaultMenuPosition_, Vec2(160, 240)) << "a new menu stands at the window centre";
    begin(kOnA);
    EXPECT_TRUE(itemA_->isSelected());
    EXPECT_TRUE(itemA_->getSelectedImage()->isVisible());
    EXPECT_FALSE(itemA_->getNormalImage()->isVisible());
    EXPECT_EQ(belowBegan_, 0) << "the menu swallows a touch it claims";

    // Leaving the item only unselects it. The menu keeps following the claimed touch, which is why
    // coming back selects the item again.
    move(kOff);
    EXPECT_FALSE(itemA_->isSelected());
    EXPECT_TRUE(itemA_->getNormalImage()->isVisible());
    move(kOnA);
    EXPECT_TRUE(itemA_->isSelected());

    end(kOnA);
    EXPECT_FALSE(itemA_->isSelected());
    EXPECT_EQ(activated_, (std::vector<std::string>{"A"}));
}

TEST_F(MenuTest, ReleaseAwayFromTheItemsActivatesNothing)
{
    begin(kOnA);
    move(kOff);
    end(kOff);
    EXPECT_TRUE(activated_.empty());
    EXPECT_FALSE(itemA_->isSelected());

    // The finger slides from A onto B: B is the one under it at the end.
    begin(kOnA);
    move(kOnB);
    EXPECT_FALSE(itemA_->isSelected());
    EXPECT_TRUE(itemB_->isSelected());
    end(kOnB);
    EXPECT_EQ(activated_, (std::vector<std::string>{"B"}));
}

TEST_F(MenuTest, TouchesTheMenuDoesNotClaimGoBelow)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Vec2 at;
    };
    const Case cases[] = {
        {"away from the items", [] {}, kOff},
        {"on a disabled item", [this] { itemA_->setEnabled(false); }, kOnA},
        {"on a hidden item", [this] { itemA_->setVisible(false); }, kOnA},
        {"disabled menu", [this] { menu_->setEnabled(false); }, kOnA},
        {"hidden parent", [this] { scene_->setVisible(false); }, kOnA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so whatever an earlier case switched off is switched on
        // again first.
        itemA_->setEnabled(true);
        itemA_->setVisible(true);
        menu_->setEnabled(true);
        scene_->setVisible(true);
        belowBegan_ = 0;
        activated_.clear();
        c.prepare();
        // A frame must pass with the changed state before the press, since touch order follows the
        // last drawn frame.
        step();
        begin(c.at);
        EXPECT_EQ(belowBegan_, 1);
        EXPECT_FALSE(itemA_->isSelected());
        // Lifts the finger so that the next case can press with the same touch id.
        end(c.at);
        EXPECT_TRUE(activated_.empty());
    }
}

TEST_F(MenuTest, ExitingTheStageDropsThePress)
{
    begin(kOnA);
    // Removal drops the parent's reference; this one keeps the menu and its items alive for the
    // checks below.
    RefPtr<Menu> keep(menu_);
    menu_->removeFromParentAndCleanup(false);
    // Checked before the finger lifts: leaving the stage itself must clear the selection, not the
    // later release.
    EXPECT_FALSE(itemA_->isSelected());
    end(kOnA);
    EXPECT_TRUE(activated_.empty());
}

TEST_F(MenuTest, ItemImagesFollowTheState)
{
    Sprite* shared = box(30, 10);
    Sprite* disabledImage = box(30, 10);
    MenuItemSprite* item = MenuItemSprite::create(shared, shared, disabledImage);
    // One sprite in two roles is added once, so the children are the shared image and the disabled
    // one.
    EXPECT_EQ(item->getChildrenCount(), 2u);
    EXPECT_EQ(item->getContentSize(), Size(30, 10));
    EXPECT_EQ(shared->getAnchorPoint(), Vec2::ANCHOR_BOTTOM_LEFT);
    item->selected();
    // Selecting must not hide the normal image when the same node is also the selected one, or
    // nothing would show.
    EXPECT_TRUE(shared->isVisible());
    item->unselected();
    item->setEnabled(false);
    EXPECT_FALSE(shared->isVisible());
    EXPECT_TRUE(disabledImage->isVisible());
    // Replacing the selected image keeps the node that is still the normal one.
    item->setSelectedImage(box(30, 10));
    EXPECT_EQ(shared->getParent(), item);
    EXPECT_EQ(item->getChildrenCount(), 3u);

    // Without a disabled image, a disabled item shows its normal one.
    MenuItemSprite* plain = MenuItemSprite::create(box(30, 10), box(30, 10));
    plain->setEnabled(false);
    EXPECT_TRUE(plain->getNormalImage()->isVisible());
    EXPECT_FALSE(plain->getSelectedImage()->isVisible());

    // A tint given to the item shows on its images.
    item->setColor(Color3B(166, 166, 166));
    EXPECT_EQ(shared->getDisplayedColor(), Color3B(166, 166, 166));
}

TEST_F(MenuTest, ToggleSwitchesBeforeItsCallback)
{
    // Starts at a value that no index of a two-item toggle can have, so a callback that never ran
    // is noticed.
    unsigned int indexSeen = 99;
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(
        [&](Ref* sender) { indexSeen = static_cast<MenuItemToggle*>(sender)->getSelectedIndex(); },
        {MenuItemSprite::create(box(20, 20), box(20, 20)), MenuItemSprite::create(box(30, 30), box(30, 30))});
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    // Only the current sub-item is a child, and the toggle takes its size from it.
    EXPECT_EQ(toggle->getChildrenCount(), 1u);
    EXPECT_EQ(toggle->getContentSize(), Size(20, 20));

    toggle->activate();
    EXPECT_EQ(indexSeen, 1u);
    EXPECT_EQ(toggle->getChildren()[0], toggle->getSubItems()[1]);
    EXPECT_EQ(toggle->getContentSize(), Size(30, 30));
    // From the last index the toggle wraps round: 0 to 1 on the first activation, back to 0 on
    // this one.
    toggle->activate();
    EXPECT_EQ(indexSeen, 0u);

    toggle->setSelectedIndex(1);
    toggle->setEnabled(false);
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    // Disabling reaches the sub-item that is not showing as well.
    EXPECT_FALSE(toggle->getSubItems()[0]->isEnabled());
}

TEST_F(MenuTest, AlignItemsCentresTheRow)
{
    MenuItemSprite* wide = MenuItemSprite::create(box(40, 20), nullptr);
    MenuItemSprite* scaled = MenuItemSprite::create(box(20, 20), nullptr);
    // Layout has to count the scaled size: 20 points at scale 2 take up 40.
    scaled->setScale(2.0f);
    MenuItemSprite* bottomAnchored = MenuItemSprite::create(box(10, 20), nullptr);
    bottomAnchored->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    Menu* menu = Menu::create(wide, scaled, bottomAnchored);
    // Widths 40 + 40 + 10 and two gaps of 10: the row spans -55 .. 55.
    menu->alignItemsHorizontallyWithPadding(10.0f);
    EXPECT_FLOAT_EQ(wide->getBoundingBox().getMinX(), -55.0f);
    // The first item ends at -15 and the gap at -5, so this one spans -5 .. 35 with its centre at
    // 15.
    EXPECT_FLOAT_EQ(scaled->getPositionX(), 15.0f);
    EXPECT_FLOAT_EQ(bottomAnchored->getBoundingBox().getMaxX(), 55.0f);
    for (const Node* item : menu->getChildren()) EXPECT_EQ(item->getPositionY(), 0.0f);

    // Heights 20 + 40 + 20 and two gaps of 5: the column spans 45 .. -45, first item on top.
    menu->alignItemsVertically();
    EXPECT_FLOAT_EQ(wide->getBoundingBox().getMaxY(), 45.0f);
    // This item is placed by its bottom edge, at -45. Treating its anchor as the centre would put
    // it at -35, ten points too high.
    EXPECT_FLOAT_EQ(bottomAnchored->getBoundingBox().getMinY(), -45.0f);
}
