// AnimateCreator, CommonFunction::setNodeFrameName and ShaderFunction::graySprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServicesAtlasFixture.h"
#include "Utils/AnimateCreator.h"
#include "Utils/CommonFunction.h"
#include "Utils/MenuItemSpriteFrame.h"
#include "Utils/ShaderFunction.h"
#include "engine/action/Animate.h"
#include "engine/assets/Animation.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/render/GLProgram.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

// Builds animations from atlas frames, plays them on sprites and checks which frame is shown after
// a number of engine steps, then does the same for direct frame changes and the gray shader.
// Frames are compared by the pointers the SpriteFrameCache hands out, so a match means the very
// same cached frame. Whatever has to play needs a node in the running scene, as actions advance
// there with each step; tests that only build an animation or swap a shader program need no scene.
class FrameAnimationTest : public ServicesAtlasFixture {
protected:
    static engine::SpriteFrame* effect(int number)
    {
        return engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("svc_effect_" + std::to_string(number) +
                                                                             ".png");
    }
    static std::vector<engine::SpriteFrame*> effects(const std::vector<int>& numbers)
    {
        std::vector<engine::SpriteFrame*> frames;
        for (int number : numbers) frames.push_back(effect(number));
        return frames;
    }
    /// A sprite in a running scene.
    engine::Sprite* showSprite(const char* frameName)
    {
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frameName);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(sprite);
        runScene(scene);
        return sprite;
    }
};

TEST_F(FrameAnimationTest, NumberedFramesCountUpOrDown)
{
    struct Case {
        int from, to;
        std::vector<int> order;
    };
    // Both ends are included and the direction follows from their order: 8 to 1 counts down, and 4
    // to 4 gives a single frame rather than an empty animation.
    const Case cases[] = {
        {1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {8, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
        {3, 5, {3, 4, 5}},
        {4, 4, {4}},
    };
    for (const Case& c : cases) {
        engine::Animation* animation = AnimateCreator::createAnimation("svc_effect_%d.png", c.from, c.to, 0.1f);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->getFrames(), effects(c.order)) << c.from << " to " << c.to;
        // The duration is the delay times the number of frames, so eight frames of 0.1 s last 0.8
        // s and the single frame 0.1 s.
        EXPECT_FLOAT_EQ(animation->getDuration(), 0.1f * static_cast<float>(c.order.size()));
        EXPECT_EQ(animation->getLoops(), 1u);
        EXPECT_FALSE(animation->getRestoreOriginalFrame());
    }
}

TEST_F(FrameAnimationTest, NamedFramesKeepTheirOrder)
{
    engine::Animation* animation =
        AnimateCreator::createAnimation({"svc_effect_5.png", "svc_effect_2.png", "svc_effect_7.png"}, 0.05f);
    EXPECT_EQ(animation->getFrames(), effects({5, 2, 7}));
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.05f);
    // The CommonFunction shortcuts build the same.
    EXPECT_EQ(CommonFunction::createAnimation("svc_effect_%d.png", 2, 1, 0.1f)->getFrames(), effects({2, 1}));
    EXPECT_EQ(CommonFunction::createAnimation({"svc_effect_1.png"}, 0.1f)->getFrames(), effects({1}));
}

TEST_F(FrameAnimationTest, AnimatePlaysOnceAndStopsOnTheLastFrame)
{
    engine::Sprite* sprite = showSprite("svc_effect_1.png");
    engine::Animate* animate = AnimateCreator::createAnimate("svc_effect_%d.png", 1, 8, 0.1f);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    sprite->runAction(animate);
    // At 60 steps a second this is 0.5 s, while the eighth frame is due only at 0.7 s. The next 30
    // steps go past the end at 0.8 s.
    step(30);  // half-way
    EXPECT_NE(sprite->getSpriteFrame(), effect(8));
    step(30);
    EXPECT_EQ(sprite->getSpriteFrame(), effect(8));
    // A finished action has to leave the sprite by itself, and the sprite keeps the last frame
    // instead of returning to its first.
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);

    sprite->runAction(CommonFunction::createAnimate({"svc_effect_3.png", "svc_effect_2.png"}, 0.1f));
    // Two frames of 0.1 s take 12 steps; the rest shows that the last one stays.
    step(20);
    EXPECT_EQ(sprite->getSpriteFrame(), effect(2));
}

TEST_F(FrameAnimationTest, SetNodeFrameNameShowsTheFrameAfterOneStep)
{
    engine::Sprite* sprite = showSprite("svc_effect_1.png");
    CommonFunction::setNodeFrameName(sprite, "svc_effect_6.png");
    step(3);
    EXPECT_EQ(sprite->getSpriteFrame(), effect(6));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);

    // An unknown name, a null name and a null node must each be ignored: no action is started, and
    // frame 6 is still shown some steps later.
    CommonFunction::setNodeFrameName(sprite, "svc_no_such_frame.png");
    CommonFunction::setNodeFrameName(sprite, nullptr);
    // A plain nullptr would not say which overload is meant; the cast picks the one for nodes, and
    // the one for menu items is tried in the next test.
    CommonFunction::setNodeFrameName(static_cast<engine::Node*>(nullptr), "svc_effect_2.png");
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    step(3);
    EXPECT_EQ(sprite->getSpriteFrame(), effect(6));
}

TEST_F(FrameAnimationTest, SetNodeFrameNameOnAnItemChangesEveryImage)
{
    MenuItemSpriteFrame* item =
        MenuItemSpriteFrame::create("svc_btn_normal.png", "svc_btn_selected.png", "svc_btn_disabled.png");
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(item);
    runScene(scene);
    CommonFunction::setNodeFrameName(item, "svc_effect_4.png");
    step(3);
    // The normal, selected and disabled images are separate nodes, so each has to be checked;
    // changing only the visible one would show the old picture once the item's state changes.
    for (engine::Node* image : {item->getNormalImage(), item->getSelectedImage(), item->getDisabledImage()}) {
        auto* sprite = dynamic_cast<engine::Sprite*>(image);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getSpriteFrame(), effect(4));
    }
    CommonFunction::setNodeFrameName(static_cast<engine::MenuItemSprite*>(nullptr), "svc_effect_4.png");
}

TEST_F(FrameAnimationTest, GraySpriteUsesTheGrayProgram)
{
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName("svc_effect_1.png");
    engine::GLProgram* before = sprite->getGLProgram();
    ShaderFunction::graySprite(sprite);
    engine::GLProgram* gray = sprite->getGLProgram();
    ASSERT_NE(gray, nullptr);
    ASSERT_NE(gray, before);
    EXPECT_TRUE(gray->isLinked());
    // The whole map is compared, so a missing, additional or differently placed attribute fails.
    const std::map<std::string, int> expected = {{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}};
    EXPECT_EQ(gray->getAttributeLocations(), expected);
    EXPECT_NE(gray->getFragmentSource().find("gl_FragColor"), std::string::npos);
    ShaderFunction::graySprite(nullptr);
}

TEST_F(FrameAnimationTest, GraySpriteWithoutShaderFilesLeavesTheSpriteAlone)
{
    // With this search path the shader files cannot be found, while the sprite frame still comes
    // from the cache.
    engine::FileUtils::getInstance()->setSearchPaths({"images"});  // "data" holds the shaders
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName("svc_effect_1.png");
    engine::GLProgram* before = sprite->getGLProgram();
    // The capture must exist before the call, or the message naming the missing file would be
    // lost. The sprite has to keep its former program and stay drawable.
    LogCapture log;
    ShaderFunction::graySprite(sprite);
    EXPECT_EQ(sprite->getGLProgram(), before);
    EXPECT_TRUE(log.contains("gray.vsh"));
}

}  // namespace
