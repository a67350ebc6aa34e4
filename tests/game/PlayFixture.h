// What the play-screen tests share: a real play scene in the headless engine, seeded road choices,
// the start tap, and the scene's parts looked up by tag.
#pragma once

#include <cstdint>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/InputLayer.h"
#include "ScreenFixture.h"
#include "Utils/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/scene/Menu.h"

class PlayFixture : public ScreenFixture {
protected:
    static constexpr uint32_t kRoadSeed = 11;
    static constexpr int kClearDelayFrames = 120;  // 2 s between the crash and the result screen

    void SetUp() override
    {
        ScreenFixture::SetUp();
        RandomHelper::setSeed(kRoadSeed);
    }

    void TearDown() override
    {
        RandomHelper::clearSeed();
        ScreenFixture::TearDown();
    }

    /// A play scene entered and drawn once: the tap-to-start screen shows, the journal is empty.
    GameScene* enterPlay(GameMode mode = GameMode::Normal)
    {
        scene_ = GameScene::createWithGameMode(mode);
        EXPECT_NE(scene_, nullptr);
        if (!scene_) return nullptr;
        runScene(scene_);
        step();
        journal_.clear();
        audio().clearCalls();
        return scene_;
    }

    /// The tap that ends the tap-to-start screen, away from the pause button.
    void startRun() { tap(kStartPoint); }

    /// Taps the middle of a node with this finger (the others stay where they are).
    void tapNodeWithFinger(int finger, const engine::Node* node)
    {
        ASSERT_NE(node, nullptr);
        const engine::Vec2 point = centreOf(node);
        touchDown(finger, point);
        step();
        touchUp(finger, point);
        step();
    }

    GameLayer* gameLayer() const { return scene_->getGameLayer(); }
    InputLayer* input() const { return scene_->getInputLayer(); }
    GameWorld* world() const { return gameLayer()->getWorld(); }
    engine::Node* overlay() const { return scene_->getChildByTag(GameScene::kTagPauseLayer); }
    /// Children of the scene with the overlay's tag: a second overlay would be a second child.
    int overlayCount() const
    {
        int n = 0;
        for (const engine::Node* child : scene_->getChildren()) n += child->getTag() == GameScene::kTagPauseLayer;
        return n;
    }
    engine::Node* pauseButton() const
    {
        engine::Menu* menu = scene_->getPauseMenu();
        return menu && !menu->getChildren().empty() ? menu->getChildren().front() : nullptr;
    }
    /// A button of the open pause overlay (PauseLayer::kTagBackGameButton and the like).
    engine::Node* overlayButton(int menuTag, int buttonTag) const
    {
        engine::Node* open = overlay();
        engine::Node* menu = open ? open->getChildByTag(menuTag) : nullptr;
        return menu ? menu->getChildByTag(buttonTag) : nullptr;
    }
    static engine::Director* director() { return engine::Director::getInstance(); }

    const engine::Vec2 kStartPoint{240.0f, 200.0f};
    GameScene* scene_ = nullptr;  // the running scene holds it
};
