/*
 * Plays a scene change as a scene of its own, showing the outgoing scene for the first half and
 * the incoming one for the second. A sequence started in onEnter() calls switchScenes() at the
 * midpoint and finish() at the end, and onExit() settles both completed and interrupted runs. Both
 * scenes are retained until the destructor, and event delivery is off between onEnter() and
 * onExit(). The fade variant adds a coloured curtain on top.
 */
#include "engine/core/Transition.h"

#include <cassert>
#include <limits>

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/scene/Layer.h"

namespace engine {

namespace {
constexpr int kCurtainZOrder = std::numeric_limits<int>::max();
}  // namespace

TransitionScene::~TransitionScene()
{
    // Either pointer can still be null if initWithDuration() failed.
    if (inScene_) inScene_->release();
    if (outScene_) outScene_->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* scene)
{
    assert(scene && "a transition needs the incoming scene");
    if (!scene || !Scene::init()) return false;
    duration_ = duration;
    inScene_ = scene;
    inScene_->retain();
    outScene_ = Director::getInstance()->getRunningScene();
    // An empty scene stands in when nothing is running, so later steps need no null check.
    if (!outScene_) outScene_ = Scene::create();
    outScene_->retain();
    assert(outScene_ != inScene_ && "a transition to the scene that is running");
    return true;
}

void TransitionScene::onEnter()
{
    // The scene on stage when the transition starts is the one that leaves.
    Scene* running = Director::getInstance()->getRunningScene();
    if (running && running != this && running != outScene_ && running != inScene_) {
        running->retain();
        outScene_->release();
        outScene_ = running;
    }
    Scene::onEnter();
    Director::getInstance()->getEventDispatcher()->setEnabled(false);
    outScene_->onExitTransitionDidStart();
    const float half = duration_ * 0.5f;
    runAction(Sequence::create(DelayTime::create(half), CallFunc::create([this] { switchScenes(); }),
                               DelayTime::create(half), CallFunc::create([this] { finish(); })));
}

void TransitionScene::switchScenes()
{
    // finish() calls this again after the midpoint; the guard keeps the scenes from exiting and
    // entering twice.
    if (inSceneEntered_) return;
    outScene_->onExit();
    outScene_->cleanup();
    inScene_->onEnter();
    inSceneEntered_ = true;
}

void TransitionScene::finish()
{
    switchScenes();
    // Set before the replacement because onExit() reads it to tell a completed run from an
    // interrupted one.
    finished_ = true;
    Director::getInstance()->replaceRunningSceneImmediately(inScene_);
}

void TransitionScene::onExit()
{
    Scene::onExit();
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    if (finished_) {
        inScene_->onEnterTransitionDidFinish();
        return;
    }
    // Replaced or reset before the end: leave neither scene half on stage.
    if (inSceneEntered_) {
        inScene_->onExit();
        inScene_->cleanup();
    } else if (outScene_->isRunning()) {
        outScene_->onExit();
        outScene_->cleanup();
    }
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
}

void TransitionScene::visit(Renderer* renderer, const Mat4& parentTransform)
{
    if (!isVisible()) return;
    Scene* shown = inSceneEntered_ ? inScene_ : outScene_;
    // The two scenes are not children of the transition, so they are drawn explicitly, and first,
    // which leaves the transition's own children on top.
    shown->visit(renderer, parentTransform);
    Scene::visit(renderer, parentTransform);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene)
{
    return create(duration, scene, Color3B::BLACK);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color)
{
    auto* transition = new TransitionFade();
    if (!transition->initWithDuration(duration, scene)) {
        delete transition;
        return nullptr;
    }
    transition->color_ = color;
    transition->autorelease();
    return transition;
}

TransitionFade::~TransitionFade()
{
    if (curtain_) curtain_->release();
}

void TransitionFade::onEnter()
{
    TransitionScene::onEnter();
    // The curtain is created once and reused if the transition is entered again, hence the opacity
    // reset below.
    if (!curtain_) {
        curtain_ = LayerColor::create(Color4B(color_.r, color_.g, color_.b, 0));
        curtain_->retain();
        addChild(curtain_, kCurtainZOrder);
    }
    curtain_->setOpacity(0);
    const float half = duration_ * 0.5f;
    // Uses the same halves as the base sequence: with duration 1 the curtain is opaque at 0.5
    // seconds, just when the scenes switch behind it.
    curtain_->runAction(Sequence::create(FadeIn::create(half), FadeOut::create(half)));
}

void TransitionFade::visit(Renderer* renderer, const Mat4& parentTransform)
{
    TransitionScene::visit(renderer, parentTransform);
}

}  // namespace engine
