// Keys and gamepad buttons through the screens: the finger keys in a ride (one press with the
// mouse, no repeats), Escape or Start to pause and resume, Escape back from the help and out of the
// title, Enter to start and to ride again.
#include <gtest/gtest.h>

#include "Game/InputLayer.h"
#include "PlayFixture.h"
#include "Screens/ClearLayer.h"
#include "Screens/PauseLayer.h"
#include "Screens/TitleLayer.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"

namespace {

using engine::Vec2;
using Key = engine::EventKeyboard::KeyCode;

// Queues key events on the GL view, steps frames so that they arrive, and then reads the result
// from the world, the scene tree or the Director. A ride is entered through the play fixture,
// while the title and the result are run directly as scenes. Where a key may change the screen, a
// whole kFramesPerSecond of frames passes before the check, so that a late change would show as
// well.
class KeyInputTest : public PlayFixture {
protected:
    /// A key goes down or up; two frames pass, so that a finger key's touch arrives as well.
    void key(Key code, bool down)
    {
        engine::Director::getInstance()->getOpenGLView()->queueKey(code, down);
        step(2);
    }
    void press(Key code)
    {
        key(code, true);
        key(code, false);
    }
    // Needs enterPlay() first: gameLayer() goes through scene_, which is null until then.
    GameWorld* world() const { return gameLayer()->getWorld(); }
    bool paused() const { return scene_->getChildByTag(GameScene::kTagPauseLayer) != nullptr; }
    static engine::Scene* running() { return engine::Director::getInstance()->getRunningScene(); }
    template <class Screen>
    static bool runningHolds()
    {
        // A screen may be the running scene itself or a direct child of it, so both are tried;
        // deeper nodes are not searched. With no running scene the cast gives null, the list is
        // empty and the answer is false.
        engine::Scene* scene = running();
        if (dynamic_cast<Screen*>(scene)) return true;
        for (engine::Node* child : scene ? scene->getChildren() : std::vector<engine::Node*>{}) {
            if (dynamic_cast<Screen*>(child)) return true;
        }
        return false;
    }
};

TEST_F(KeyInputTest, FingerKeysStartTheRideAndHoldTheFingerAsOnePressWithTheMouse)
{
    enterPlay();
    press(Key::Space);
    ASSERT_TRUE(scene_->getIsGameStart()) << "Space is the tap that starts the ride";

    // The rows are not independent: each one starts from the inputs the earlier rows left held.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool touching;
    };
    // The held inputs go Space, Space again, Space and mouse, all three, Up and mouse, mouse
    // alone, none. Touching may end only with the last release. Were the repeated Space counted
    // twice, its single release would leave one press over and the "nothing held" row would fail.
    const Step steps[] = {
        {"Space down", [&] { key(Key::Space, true); }, true},
        {"repeat of Space", [&] { key(Key::Space, true); }, true},
        {"mouse down as well",
         [&] {
             // Unlike key(), touchDown() runs no frame itself, so the row steps once before the
             // state is read.
             touchDown(0, Vec2(60, 100));
             step();
         },
         true},
        {"Up down as well", [&] { key(Key::UpArrow, true); }, true},
        {"Space up, Up and mouse held", [&] { key(Key::Space, false); }, true},
        {"Up up, mouse held", [&] { key(Key::UpArrow, false); }, true},
        {"mouse up: nothing held",
         [&] {
             touchUp(0, Vec2(60, 100));
             step();
         },
         false},
        {"pad A down", [&] { key(Key::GamepadA, true); }, true},
        {"pad A up", [&] { key(Key::GamepadA, false); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(world()->getIsTouching(), s.touching) << s.what;
    }
}

TEST_F(KeyInputTest, EscapeOrStartPausesARideAndResumesItFromTheOverlay)
{
    enterPlay();
    press(Key::Escape);
    EXPECT_FALSE(paused()) << "no pause before the ride starts";
    startRun();
    ASSERT_TRUE(scene_->getIsGameStart());

    press(Key::Escape);
    EXPECT_TRUE(paused());
    // Keys must still get through while the Director is paused, or Start could not close the
    // overlay below.
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    press(Key::Space);
    EXPECT_FALSE(world()->getIsTouching()) << "the overlay keeps the finger keys from the ride";
    press(Key::GamepadStart);
    EXPECT_FALSE(paused());
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    press(Key::GamepadStart);
    EXPECT_TRUE(paused()) << "Start pauses too";
}

TEST_F(KeyInputTest, OnTheTitleEscapeClosesTheHelpFirstThenQuitsAndEnterStartsARide)
{
    TitleLayer* title = TitleLayer::scene();
    ASSERT_NE(title, nullptr);
    runScene(title);
    step();
    title->helpTouched(nullptr);
    step();
    ASSERT_NE(title->getChildByTag(TitleLayer::kTagHelp), nullptr);
    // Enter is pressed while the help is open and judged only after the long step, when a ride it
    // had started would be running.
    press(Key::Enter);
    press(Key::Escape);
    step(kFramesPerSecond);
    EXPECT_EQ(title->getChildByTag(TitleLayer::kTagHelp), nullptr) << "Escape closes the help";
    EXPECT_FALSE(engine::Director::getInstance()->isEnding()) << "and does not reach the title";
    EXPECT_EQ(running(), title) << "Enter under the help started nothing";

    // The same key works once the help is gone, so it was the help that held it back before.
    press(Key::Enter);
    step(kFramesPerSecond);
    EXPECT_TRUE(runningHolds<GameScene>()) << "Enter starts a ride";
}

TEST_F(KeyInputTest, EscapeOnTheTitleQuits)
{
    TitleLayer* title = TitleLayer::scene();
    ASSERT_NE(title, nullptr);
    runScene(title);
    step();
    press(Key::Escape);
    EXPECT_TRUE(engine::Director::getInstance()->isEnding());
}

TEST_F(KeyInputTest, EnterOnTheResultRidesAgain)
{
    runScene(ClearLayer::sceneWithResult(GameMode::Normal, 42));
    step(kFramesPerSecond);
    // Escape comes first, so the Enter below also shows that the result still listens after a key
    // it ignores.
    press(Key::Escape);
    EXPECT_TRUE(runningHolds<ClearLayer>()) << "Escape is no key of the result";
    press(Key::Enter);
    step(kFramesPerSecond);
    EXPECT_TRUE(runningHolds<GameScene>());
}

}  // namespace
