#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ContentScale.h"
#include "engine/base/MathTypes.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Node;
class NodeRuntime;
class RenderBackend;
class Renderer;
class Scene;
class Scheduler;

/// Runs the frames. One frame (mainLoop), in this order: work posted to the MainThreadQueue runs;
/// queued input becomes touches; unless paused, actions advance, then update targets, then timers
/// (each by exactly the animation interval, 1/60 s by default); a pending scene change is applied;
/// the scene is drawn; screen captures asked for complete; the autorelease pool drains.
class Director {
public:
    static Director* getInstance();

    /// Forgets every scene, scheduled target, action, listener and cached resource: tests start
    /// each case from a clean director. Keeps the view, backend and settings such as the scale.
    void reset();

    void setOpenGLView(GLView* view);  // retained
    GLView* getOpenGLView() const { return view_; }
    Renderer* getRenderer() { return renderer_.get(); }
    void setRenderBackend(RenderBackend* backend);  // not owned
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }

    void runWithScene(Scene* scene);
    /// Takes effect in the next frame, before drawing; the old scene gets onExit and cleanup.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_; }
    /// A node drawn over every scene and kept across scene changes (the host's notices); retained,
    /// nullptr removes it.
    void setNotificationNode(Node* node);
    Node* getNotificationNode() const { return notificationNode_; }
    /// True while a transition scene runs.
    bool isInTransition() const;

    /// Stops actions, updates and timers; touches are still delivered and frames drawn.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    /// Stops the frame loop entirely: mainLoop does nothing until startAnimation.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }

    /// The design size in points (the "window size" of the game).
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    void setContentScaleFactor(float scale) { engine::setContentScaleFactor(scale); }
    float getContentScaleFactor() const { return engine::getContentScaleFactor(); }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }
    void setDisplayStats(bool show) { displayStats_ = show; }
    bool isDisplayStats() const { return displayStats_; }

    /// One frame. With `draw` false the frame updates but is not drawn (a platform catching up
    /// after a slow frame draws only the last update of the turn); captures wait for a drawn frame.
    void mainLoop(bool draw = true);
    uint64_t getTotalFrames() const { return totalFrames_; }
    /// Wall time of the last frame's update (input, actions, updates, timers, a scene change) and of
    /// the rest (drawing, captures, the pool), for benchmarks.
    double getLastUpdateSeconds() const { return lastUpdateSeconds_; }
    double getLastDrawSeconds() const { return lastDrawSeconds_; }
    /// Asks the platform loop to quit after this frame.
    void end() { ending_ = true; }
    bool isEnding() const { return ending_; }
    void clearEnding() { ending_ = false; }

    /// After the current frame is drawn, writes it as PNG to the writable path + `filename` and
    /// calls back with (succeeded, full path). Headless drawing reports failure, with the path.
    void captureScreen(std::function<void(bool, const std::string&)> callback, const std::string& filename);

    /// Called by transitions when they finish.
    void replaceRunningSceneImmediately(Scene* scene);

private:
    Director();
    void applyNextScene();
    void switchToScene(Scene* next);
    void handOverFromTransition();
    void drawScene();
    void completeCaptures();

    GLView* view_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    // The services above as the nodes reach them.
    std::unique_ptr<NodeRuntime> nodeRuntime_;
    Scene* runningScene_ = nullptr;     // retained
    Node* notificationNode_ = nullptr;  // retained
    Scene* nextScene_ = nullptr;        // retained
    Scene* handoverScene_ = nullptr;    // retained; the scene a finished transition hands over to
    bool paused_ = false;
    bool animating_ = true;
    bool ending_ = false;
    bool displayStats_ = false;
    double animationInterval_ = 1.0 / 60.0;
    uint64_t totalFrames_ = 0;
    double lastUpdateSeconds_ = 0.0;
    double lastDrawSeconds_ = 0.0;
    struct Capture {
        std::function<void(bool, const std::string&)> callback;
        std::string path;
    };
    std::vector<Capture> captures_;
};

}  // namespace engine
