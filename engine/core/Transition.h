#pragma once

#include "engine/base/MathTypes.h"
#include "engine/scene/Scene.h"

namespace engine {

class LayerColor;

/// A scene that shows the outgoing scene and then the incoming one, and hands over to the
/// incoming scene when done. Touches are off while it runs. The outgoing scene gets
/// onExitTransitionDidStart at the start and onExit at the switch; the incoming one gets onEnter
/// at the switch and onEnterTransitionDidFinish when the transition ends.
class TransitionScene : public Scene {
public:
    ~TransitionScene() override;
    Scene* getInScene() const { return inScene_; }
    float getDuration() const { return duration_; }
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform) override;
    void cleanup() override;

protected:
    bool initWithDuration(float duration, Scene* scene);
    /// Half-way: the outgoing scene leaves, the incoming one enters.
    void switchScenes();
    void finish();

    Scene* inScene_ = nullptr;   // retained
    Scene* outScene_ = nullptr;  // retained
    float duration_ = 0.0f;
    bool inSceneEntered_ = false;
    bool finished_ = false;
};

/// Fades the outgoing scene to a colour over the first half, then the incoming scene in over the second.
class TransitionFade : public TransitionScene {
public:
    static TransitionFade* create(float duration, Scene* scene);
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    ~TransitionFade() override;
    void onEnter() override;
    void visit(Renderer* renderer, const Mat4& parentTransform) override;

private:
    Color3B color_;
    LayerColor* curtain_ = nullptr;  // retained
};

}  // namespace engine
