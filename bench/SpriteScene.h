// The sprite scene both renderer benchmarks draw: 500 sprites from one atlas of ten 64 x 64
// pixel frames, rotated, laid out in rows, all moved every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets/SpriteFrame.h"
#include "engine/core/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

class SpriteScene {
public:
    static constexpr int kSpriteCount = 500;

    /// Builds the scene and runs it in the Director, whose view and backend are already set.
    SpriteScene()
    {
        using namespace engine;
        constexpr int kFrameCount = 10;
        constexpr int kFramePixels = 64;
        const int width = kFramePixels * kFrameCount;
        std::vector<uint8_t> pixels(static_cast<std::size_t>(width * kFramePixels) * 4, 0xff);
        Texture2D* atlas = Texture2D::createWithPixels(width, kFramePixels, std::move(pixels), "bench_atlas");
        Scene* scene = Scene::create();
        for (int i = 0; i < kSpriteCount; ++i) {
            const Rect cell(static_cast<float>(i % kFrameCount * kFramePixels), 0.0f, kFramePixels, kFramePixels);
            Sprite* sprite =
                Sprite::createWithSpriteFrame(SpriteFrame::create(atlas, cell, false, Vec2::ZERO, cell.size));
            sprite->setPosition(column(i), static_cast<float>(i / 20) * 19.0f);
            sprite->setRotation(static_cast<float>(i % 36) * 10.0f);
            scene->addChild(sprite);
            sprites_.push_back(sprite);
        }
        Director::getInstance()->runWithScene(scene);
        Director::getInstance()->mainLoop();
    }

    /// Moves every sprite half a point further right of its place in the row (up to a column's width).
    void drift()
    {
        // Back by a column's width now and then: the rows stay on the screen.
        offset_ = offset_ >= 15.5f ? 0.0f : offset_ + 0.5f;
        for (std::size_t i = 0; i < sprites_.size(); ++i)
            sprites_[i]->setPositionX(column(static_cast<int>(i)) + offset_);
    }

private:
    static float column(int i) { return static_cast<float>(i % 20) * 16.0f; }

    std::vector<engine::Sprite*> sprites_;  // owned by the running scene
    float offset_ = 0.0f;
};
