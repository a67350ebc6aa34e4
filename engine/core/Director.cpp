/*
 * Drives the game frame by frame and owns the services the nodes use. Scene changes asked for
 * during a frame only fill a slot, nextScene_ or handoverScene_; mainLoop applies them through
 * applyNextScene once the updates are over, so no scene is torn down by the Director while actions
 * or timers are being walked. Each filled scene slot holds one reference, which moves with the
 * pointer from slot to slot and is given up when the scene leaves. Nodes reach the services
 * through a runtime object that the constructor installs, so the director must exist before nodes
 * call on them.
 */
#include "engine/core/Director.h"

#include <cxxabi.h>

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/action/ActionManager.h"
#include "engine/assets/AnimationCache.h"
#include "engine/assets/FileUtils.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Transition.h"
#include "engine/platform/GLView.h"
#include "engine/render/Renderer.h"
#include "engine/scene/NodeRuntime.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
// Objects released while the pool drains may autorelease others; a reset drains until it is empty,
// but gives up after this many rounds rather than spin on a cycle.
constexpr int kMaxResetDrains = 16;

bool isTransition(const Scene* scene)
{
    // The cast of a null pointer yields null, so having no scene counts as no transition.
    return dynamic_cast<const TransitionScene*>(scene) != nullptr;
}

std::string typeName(const Node& node)
{
    int status = 0;
    // The demangled name is allocated with malloc, hence the free below. On failure the raw type
    // name is used, and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(node).name();
    std::free(demangled);
    return name;
}

// Window tests follow the screens by this line. A plain scene is named by the layer it holds.
void logRunningScene(const Scene& scene)
{
    std::string name = typeName(scene);
    // Compares the exact dynamic type: a class derived from Scene is logged under its own name
    // alone, without its first child.
    if (typeid(scene) == typeid(Scene) && !scene.getChildren().empty()) {
        name += " holding " + typeName(*scene.getChildren().front());
    }
    logDebug("Director", "running scene %s", name.c_str());
}

// Takes a scene off the stage for good: it hears its exit hooks, loses its actions and timers.
void retire(Scene* scene)
{
    // A scene that never entered, or has already left, must not hear the exit hooks; it is still
    // cleaned up and released.
    if (scene->isRunning()) {
        scene->onExitTransitionDidStart();
        scene->onExit();
    }
    scene->cleanup();
    // Comes last because it may destroy the scene.
    scene->release();
}

// schedule passes the repeat count on unchanged, so both constants must agree or an endless timer
// would get a different count.
static_assert(NodeRuntime::REPEAT_FOREVER == Scheduler::REPEAT_FOREVER);

/// The Director's action manager, scheduler, event dispatcher, design size and renderer, as the
/// nodes below it ask for them.
class DirectorNodeRuntime final : public NodeRuntime {
public:
    explicit DirectorNodeRuntime(Director& director) : director_(director) {}

    void addAction(Action* action, Node* target, bool paused) override { actions().addAction(action, target, paused); }
    void removeAllActionsFromTarget(Node* target) override { actions().removeAllActionsFromTarget(target); }
    void removeAction(Action* action) override { actions().removeAction(action); }
    void removeActionByTag(int tag, Node* target) override { actions().removeActionByTag(tag, target); }
    Action* getActionByTag(int tag, const Node* target) const override { return actions().getActionByTag(tag, target); }
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const override
    {
        return actions().getNumberOfRunningActionsInTarget(target);
    }

    void scheduleUpdate(Node* target, int priority, bool paused) override
    {
        scheduler().scheduleUpdate(target, priority, paused);
    }
    void unscheduleUpdate(Node* target) override { scheduler().unscheduleUpdate(target); }
    void schedule(std::function<void(float)> callback, Node* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key) override
    {
        scheduler().schedule(std::move(callback), target, interval, repeat, delay, paused, key);
    }
    void unschedule(const std::string& key, const Node* target) override { scheduler().unschedule(key, target); }
    bool isScheduled(const std::string& key, const Node* target) const override
    {
        return scheduler().isScheduled(key, target);
    }
    void unscheduleAllForTarget(const Node* target) override { scheduler().unscheduleAllForTarget(target); }

    void pauseTarget(Node* target) override
    {
        // A node's actions and its timers live in separate services; both must be paused, and
        // resumed, together.
        actions().pauseTarget(target);
        scheduler().pauseTarget(target);
    }
    void resumeTarget(Node* target) override
    {
        actions().resumeTarget(target);
        scheduler().resumeTarget(target);
    }

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) override
    {
        events().addEventListenerWithSceneGraphPriority(listener, node);
    }
    void removeEventListener(EventListener* listener) override { events().removeEventListener(listener); }
    void removeEventListenersForTarget(Node* target) override { events().removeEventListenersForTarget(target); }

    Size getWinSize() const override { return director_.getWinSize(); }
    Renderer* getRenderer() override { return director_.getRenderer(); }

private:
    ActionManager& actions() const { return *director_.getActionManager(); }
    Scheduler& scheduler() const { return *director_.getScheduler(); }
    EventDispatcher& events() const { return *director_.getEventDispatcher(); }

    Director& director_;
};
}  // namespace

Director* Director::getInstance()
{
    // Never destroyed: nodes released at exit would otherwise reach a dead scheduler.
    static Director* instance = new Director();
    return instance;
}

// Runs while getInstance is still initialising its static, so nothing called from here may call
// getInstance. The runtime is given this director by reference instead.
Director::Director()
    : renderer_(std::make_unique<Renderer>()),
      scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()),
      nodeRuntime_(std::make_unique<DirectorNodeRuntime>(*this))
{
    // Installs a plain pointer; nodeRuntime_ keeps ownership, and it stays valid because the
    // director is never destroyed.
    NodeRuntime::install(nodeRuntime_.get());
}

void Director::setRenderBackend(RenderBackend* backend)
{
    renderer_->setBackend(backend);
}

void Director::reset()
{
    // Each slot is emptied before its scene is let go, so exit hooks already find getRunningScene
    // returning null once the running scene is being retired. The services are cleared only
    // afterwards, which also removes whatever those hooks scheduled.
    if (Scene* handover = std::exchange(handoverScene_, nullptr)) retire(handover);
    // This scene was still waiting and has not entered through the director, so it is released
    // without exit hooks.
    if (Scene* next = std::exchange(nextScene_, nullptr)) next->release();
    if (Scene* running = std::exchange(runningScene_, nullptr)) retire(running);
    setNotificationNode(nullptr);
    scheduler_->unscheduleAll();
    actionManager_->removeAllActions();
    eventDispatcher_->removeAllEventListeners();
    eventDispatcher_->setEnabled(true);
    AnimationCache::getInstance()->removeAllAnimations();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    if (view_) view_->clearTouches();
    MainThreadQueue::getInstance()->clear();
    // Pending captures are dropped and their callbacks are not called.
    captures_.clear();
    AutoreleasePool* pool = AutoreleasePool::getInstance();
    for (int round = 0; round < kMaxResetDrains && pool->size() > 0; ++round) pool->drain();
    totalFrames_ = 0;
    paused_ = false;
    ending_ = false;
    animating_ = true;
}

void Director::setOpenGLView(GLView* view)
{
    if (view == view_) return;
    // The new view is retained before the old one is released, in case the old one holds the last
    // other reference to it.
    if (view) view->retain();
    if (view_) view_->release();
    view_ = view;
}

void Director::runWithScene(Scene* scene)
{
    assert(scene && "runWithScene needs a scene");
    if (!scene) return;
    // Only the first scene enters at once; with one already running, the call becomes a
    // replacement that waits for the frame. replaceScene calls back here only when nothing runs,
    // so the two cannot loop.
    if (runningScene_) {
        replaceScene(scene);
        return;
    }
    // This reference passes to runningScene_ in switchToScene, which does no retain of its own.
    scene->retain();
    switchToScene(scene);
}

void Director::replaceScene(Scene* scene)
{
    assert(scene && "replaceScene needs a scene");
    if (!scene) return;
    if (!runningScene_) {
        runWithScene(scene);
        return;
    }
    // Retaining first keeps the scene alive when the same one is asked for twice. With two
    // different requests before the change is applied, the last one wins and the earlier scene is
    // released without entering.
    scene->retain();
    if (nextScene_) nextScene_->release();
    nextScene_ = scene;
}

void Director::replaceRunningSceneImmediately(Scene* scene)
{
    if (!scene) return;
    // Only records the scene, so a transition can call this from its own update without being
    // destroyed in the middle of it.
    scene->retain();
    if (handoverScene_) handoverScene_->release();
    handoverScene_ = scene;
}

bool Director::isInTransition() const
{
    return isTransition(runningScene_);
}

void Director::switchToScene(Scene* next)
{
    // Takes over one reference to next, which the caller must already hold.
    Scene* old = runningScene_;
    if (isTransition(next)) {
        // The transition takes the outgoing scene over (it reads the running scene in onEnter) and
        // calls both scenes' hooks itself.
        next->onEnter();
        // Set only after onEnter, since until then the running scene must still be the outgoing
        // one.
        runningScene_ = next;
        logRunningScene(*next);
        if (old) {
            if (isTransition(old)) {
                // An outgoing transition is ended here with its exit hooks. A plain scene is only
                // released, because the new transition still uses it and sends its hooks.
                retire(old);
            } else {
                old->release();
            }
        }
        return;
    }
    // Without a transition the order is fixed: the new scene becomes the running one, the old one
    // leaves completely, then the new one enters. Hooks on both sides therefore see the new scene
    // from getRunningScene.
    runningScene_ = next;
    logRunningScene(*next);
    if (old) retire(old);
    next->onEnter();
    next->onEnterTransitionDidFinish();
}

void Director::handOverFromTransition()
{
    // The incoming scene is already on stage; only the transition leaves (and tells it so).
    Scene* transition = std::exchange(runningScene_, std::exchange(handoverScene_, nullptr));
    if (runningScene_) logRunningScene(*runningScene_);
    if (transition) {
        transition->onExit();
        transition->cleanup();
        transition->release();
    }
}

void Director::applyNextScene()
{
    // The handover goes first. If a transition to B finishes in the same frame that C is asked
    // for, B becomes the running scene and C then replaces it, so B gets its exit hooks. The other
    // way round, C would be taken for the transition and removed in favour of B.
    if (handoverScene_) handOverFromTransition();
    if (Scene* next = std::exchange(nextScene_, nullptr)) switchToScene(next);
}

void Director::pause()
{
    paused_ = true;
}

void Director::resume()
{
    paused_ = false;
}

void Director::stopAnimation()
{
    animating_ = false;
}

void Director::startAnimation()
{
    animating_ = true;
}

Size Director::getWinSize() const
{
    return view_ ? view_->getDesignResolutionSize() : Size::ZERO;
}

Size Director::getWinSizeInPixels() const
{
    // With a design size of 480 by 320 and a scale factor of 2 this gives 960 by 640.
    return getWinSize() * getContentScaleFactor();
}

Size Director::getVisibleSize() const
{
    return view_ ? view_->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const
{
    return view_ ? view_->getVisibleOrigin() : Vec2::ZERO;
}

void Director::captureScreen(std::function<void(bool, const std::string&)> callback, const std::string& filename)
{
    // The path is fixed at the time of the request, and the two parts are joined as they stand,
    // with no separator added.
    captures_.push_back(Capture{std::move(callback), FileUtils::getInstance()->getWritablePath() + filename});
}

void Director::mainLoop(bool draw)
{
    // A stopped loop also leaves posted work, input and the autorelease pool untouched, and the
    // frame count stands still.
    if (!animating_) return;
    // The step is the set interval, not measured time: a frame that took 50 ms still advances the
    // game by 1/60 s at the default. The clock below only feeds the timing figures.
    const auto dt = static_cast<float>(animationInterval_);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();

    // Work other threads handed over, then input.
    MainThreadQueue::getInstance()->drain();
    if (view_) {
        view_->pollEvents();
        // Touches and keys get the same frame number, as the count goes up only at the end of the
        // frame.
        view_->dispatchQueuedTouches(eventDispatcher_.get(), totalFrames_);
        view_->dispatchQueuedKeys(eventDispatcher_.get(), totalFrames_);
    }

    // Update.
    if (!paused_) {
        actionManager_->update(dt);
        scheduler_->update(dt);
    }

    // Draw.
    applyNextScene();
    // Marks the border between the two timings; the scene change above counts as update time, and
    // it happens even while paused.
    const Clock::time_point updated = Clock::now();
    if (draw) {
        drawScene();
        completeCaptures();
    }

    // Drained after drawing and captures, so pointers borrowed during the frame stay valid
    // throughout it.
    AutoreleasePool::getInstance()->drain();
    ++totalFrames_;
    const Clock::time_point done = Clock::now();
    lastUpdateSeconds_ = std::chrono::duration<double>(updated - start).count();
    lastDrawSeconds_ = std::chrono::duration<double>(done - updated).count();
}

void Director::setNotificationNode(Node* node)
{
    // Setting the same node again must not make it leave and enter.
    if (node == notificationNode_) return;
    if (node) node->retain();
    // The slot already holds the new node when the old one hears onExit. The old node's reference
    // is given up last.
    if (Node* old = std::exchange(notificationNode_, node)) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
        old->release();
    }
    // Running, so that its actions play.
    if (node) node->onEnter();
}

void Director::drawScene()
{
    renderer_->beginFrame(getWinSize());
    if (runningScene_) runningScene_->visit(renderer_.get(), Mat4::identity());
    // Visited after the scene so that it lies on top, and from the identity matrix, so the scene's
    // own transform does not move it.
    if (notificationNode_) notificationNode_->visit(renderer_.get(), Mat4::identity());
    renderer_->endFrame();
    if (view_) view_->swapBuffers();
}

void Director::completeCaptures()
{
    std::vector<Capture> captures;
    // Callbacks may ask for another capture. Swapping the list out keeps this loop's vector
    // unchanged, and the new request waits for the next drawn frame.
    captures.swap(captures_);
    RenderBackend* backend = renderer_->getBackend();
    for (Capture& capture : captures) {
        // With no backend the capture counts as failed, but the callback still runs and gets the
        // path.
        const bool ok = backend && backend->captureFrame(capture.path);
        if (capture.callback) capture.callback(ok, capture.path);
    }
}

}  // namespace engine
