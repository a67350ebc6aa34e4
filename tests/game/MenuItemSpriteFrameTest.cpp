// MenuItemSpriteFrame: factories, the press scale and tint, release, activation, disabled items.
#include <gtest/gtest.h>

#include <string>

#include "ServicesAtlasFixture.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/core/Director.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

// Checks a button made from atlas frames: the images each factory picks, and its scale, tint and
// callback as touches come and go. Most tests put one button in a running scene with showButton(),
// touch it at centre() or outside(), and step frames between the checks. The tint changes at once
// but the scale is moved by a tagged action over several frames, so the number of frames stepped
// decides whether a check sees the middle or the end of it. The fixture's counter and sender show
// whether the callback ran.
constexpr const char* kNormal = "svc_btn_normal.png";
constexpr const char* kSelected = "svc_btn_selected.png";
constexpr const char* kDisabled = "svc_btn_disabled.png";
// At 60 frames a second 8 frames last about 0.133 s, enough for a press or a release to finish;
// the tests that want one half done step 2 or 3.
constexpr int kPressFrames = 8;  // a little over the 0.1 s press animation
// This tint, the resting tint below and the default white all differ, so one colour comparison
// tells which state the item is in.
const engine::Color3B kPressTint(200, 200, 200);
const engine::Color3B kRestingTint(250, 240, 230);

/// A selector target for the member-function factories.
class Receiver : public engine::Ref {
public:
    void onPress(engine::Ref* sender)
    {
        ++presses;
        lastSender = sender;
    }
    int presses = 0;
    engine::Ref* lastSender = nullptr;
};

class MenuItemSpriteFrameTest : public ServicesAtlasFixture {
protected:
    /// A button at the window centre of a running scene; counts its activations.
    MenuItemSpriteFrame* showButton()
    {
        // The callback captures the fixture, so the item must not be activated after the test
        // object is gone.
        MenuItemSpriteFrame* item = MenuItemSpriteFrame::create(kNormal, kSelected, [this](engine::Ref* sender) {
            ++activations_;
            sender_ = sender;
        });
        // The default selected colour is white, as the factory test checks, so a press tint has to
        // be set to be told apart.
        item->setSelectedColor(kPressTint);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::Menu::create(item));
        runScene(scene);
        step();
        return item;
    }
    static engine::Vec2 centre()
    {
        engine::Size win = engine::Director::getInstance()->getWinSize();
        return engine::Vec2(win.width * 0.5f, win.height * 0.5f);
    }
    // The item is 20 x 10 points, so 100 points right and up stays well clear of it even when it
    // is scaled by 1.5.
    static engine::Vec2 outside() { return centre() + engine::Vec2(100.0f, 100.0f); }

    int activations_ = 0;
    engine::Ref* sender_ = nullptr;
};

TEST_F(MenuItemSpriteFrameTest, FactoriesTakeTheirImagesFromTheAtlas)
{
    Receiver receiver;
    struct Case {
        const char* name;
        MenuItemSpriteFrame* item;
        bool hasDisabled;
    };
    // The activations at the end pick rows 0, 1 and 2 by index, so a new row belongs after them.
    const Case cases[] = {
        {"three names", MenuItemSpriteFrame::create(kNormal, kSelected, kDisabled), true},
        {"selector", MenuItemSpriteFrame::create(kNormal, kSelected, &receiver, &Receiver::onPress), false},
        {"three names, selector",
         MenuItemSpriteFrame::create(kNormal, kSelected, kDisabled, &receiver, &Receiver::onPress), true},
        {"callback", MenuItemSpriteFrame::create(kNormal, kSelected, [](engine::Ref*) {}), false},
        {"three names, callback", MenuItemSpriteFrame::create(kNormal, kSelected, kDisabled, [](engine::Ref*) {}),
         true},
        {"empty disabled name", MenuItemSpriteFrame::create(kNormal, kSelected, ""), false},
    };
    auto* cache = engine::SpriteFrameCache::getInstance();
    for (const Case& c : cases) {
        ASSERT_NE(c.item, nullptr) << c.name;
        auto* normal = dynamic_cast<engine::Sprite*>(c.item->getNormalImage());
        auto* selected = dynamic_cast<engine::Sprite*>(c.item->getSelectedImage());
        ASSERT_NE(normal, nullptr) << c.name;
        ASSERT_NE(selected, nullptr) << c.name;
        // The frame must be the one the cache gives out for that name, not merely one that looks
        // the same.
        EXPECT_EQ(normal->getSpriteFrame(), cache->getSpriteFrameByName(kNormal)) << c.name;
        EXPECT_EQ(selected->getSpriteFrame(), cache->getSpriteFrameByName(kSelected)) << c.name;
        EXPECT_EQ(c.item->getDisabledImage() != nullptr, c.hasDisabled) << c.name;
        EXPECT_EQ(c.item->getContentSize(), engine::Size(20.0f, 10.0f)) << c.name;  // 40 x 20 pixels at 2x
        EXPECT_EQ(c.item->getSelectedScaleRatio(), 1.0f) << c.name;
        EXPECT_EQ(c.item->getSelectedColor(), engine::Color3B::WHITE) << c.name;
    }
    cases[1].item->activate();
    cases[2].item->activate();
    // Two items made by different factories share one receiver: the count shows that both reached
    // it, and the last sender that each passes itself.
    EXPECT_EQ(receiver.presses, 2);
    EXPECT_EQ(receiver.lastSender, cases[2].item);
    cases[0].item->activate();  // no action: nothing to call
}

TEST_F(MenuItemSpriteFrameTest, PressScalesAndTintsSlidingOffRestores)
{
    MenuItemSpriteFrame* item = showButton();
    // Scale and colour are set before the press because the press takes them as the resting values
    // to come back to.
    item->setSelectedScaleRatio(1.2f);
    item->setScale(0.9f);
    item->setColor(kRestingTint);

    touchDown(0, centre());
    step();
    ASSERT_TRUE(item->isSelected());
    // One frame after the touch the tint is already complete, while the scale is still on its way.
    EXPECT_EQ(item->getColor(), kPressTint);
    EXPECT_NE(item->getActionByTag(-1061138430), nullptr);
    step(kPressFrames);
    // The ratio multiplies the resting scale instead of replacing it: 0.9 x 1.2 = 1.08.
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f * 1.2f);
    EXPECT_FLOAT_EQ(item->getScaleY(), 0.9f * 1.2f);

    // The finger slides off without lifting, which must undo the look of the press but not yet
    // decide about activation.
    touchMove(0, outside());
    step();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->getColor(), kRestingTint);
    step(kPressFrames);
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f);
    // Once the release has run its length no press action may be left, or it would go on changing
    // the scale.
    EXPECT_EQ(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);

    // Lifting the finger off the button ends the touch without a call.
    touchUp(0, outside());
    step();
    EXPECT_EQ(activations_, 0);
}

TEST_F(MenuItemSpriteFrameTest, CompletedPressRestoresAtOnceAndCallsBack)
{
    MenuItemSpriteFrame* item = showButton();
    item->setSelectedScaleRatio(1.5f);
    item->setColor(kRestingTint);
    touchDown(0, centre());
    // Three frames are about 0.05 s, half of the animation, so the scale lies somewhere between 1
    // and 1.5.
    step(3);  // mid-animation
    ASSERT_GT(item->getScaleX(), 1.0f);
    touchUp(0, centre());
    step();
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(sender_, item);
    // One frame after the finger lifts, the scale is exactly 1 again: a completed press sets it
    // back directly instead of animating. The action has to go too, or it would carry on growing
    // the restored item.
    EXPECT_EQ(item->getScaleX(), 1.0f);
    EXPECT_EQ(item->getScaleY(), 1.0f);
    EXPECT_EQ(item->getColor(), kRestingTint);
    EXPECT_EQ(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);
}

TEST_F(MenuItemSpriteFrameTest, PressDuringTheReleaseKeepsTheFirstRestingValues)
{
    MenuItemSpriteFrame* item = showButton();
    item->setSelectedScaleRatio(1.2f);
    item->setScale(0.9f);
    item->setColor(kRestingTint);
    touchDown(0, centre());
    step(kPressFrames);
    // The press has reached 1.08; two frames into the way back to 0.9 the scale is in between,
    // which is the state this test needs.
    touchMove(0, outside());
    step(2);  // the release animation is still running: neither resting nor pressed
    ASSERT_NE(item->getActionByTag(MenuItemSpriteFrame::kPressActionTag), nullptr);
    ASSERT_GT(item->getScaleX(), 0.9f);

    touchMove(0, centre());
    step();
    ASSERT_TRUE(item->isSelected());
    // The second press must not take the half-released scale as resting. If it read, say, 1.0
    // here, the press would end at 1.2 instead of 1.08 and the button would later come to rest at
    // 1.0, a little larger after each hasty press.
    EXPECT_FLOAT_EQ(item->getRestingScale().x, 0.9f);
    EXPECT_EQ(item->getRestingColor(), kRestingTint);
    step(kPressFrames);
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f * 1.2f);

    touchUp(0, centre());
    step();
    EXPECT_EQ(activations_, 1);
    // The completed press also returns to the values of the first press, not to those met on the
    // way.
    EXPECT_FLOAT_EQ(item->getScaleX(), 0.9f);
    EXPECT_EQ(item->getColor(), kRestingTint);
}

TEST_F(MenuItemSpriteFrameTest, DisabledItemNeitherScalesTintsNorCalls)
{
    MenuItemSpriteFrame* item = showButton();
    item->setSelectedScaleRatio(1.2f);
    item->setEnabled(false);

    tap(centre());  // the menu ignores a disabled item
    EXPECT_EQ(activations_, 0);

    // Driven directly, as a menu could after the item was disabled mid-press.
    item->selected();
    step(kPressFrames);
    // selected() was called past the menu's own check, so the item itself has to refuse the look
    // of a press: no scale, no tint and no action.
    EXPECT_EQ(item->getScaleX(), 1.0f);
    EXPECT_EQ(item->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(item->getNumberOfRunningActions(), 0u);
    // There is no press to undo here, and activate() must still keep the callback from running.
    item->unselected();
    item->activate();
    EXPECT_EQ(activations_, 0);
}

}  // namespace
