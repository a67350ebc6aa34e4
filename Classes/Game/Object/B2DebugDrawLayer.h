#pragma once

#include <box2d/box2d.h>

#include <memory>

#include "engine/scene/Layer.h"

class PhysicsDebugDraw;

/// Development overlay: installs a PhysicsDebugDraw in a physics world and hands the world's
/// shapes, joints, boxes and centres of mass to the renderer each time the layer is drawn. Add it as a child of
/// the node that owns the world, which calls detachWorld() before deleting the world.
class B2DebugDrawLayer : public engine::Layer {
public:
    /// `world` is borrowed; points per metre = `ptmRatio`; `mode` picks the flags (flagsForMode).
    /// nullptr when the world is missing.
    static B2DebugDrawLayer* create(b2World* world, float ptmRatio, int mode);
    /// b2Draw flags for a mode: 1 shapes and centres of mass, 9 everything, an unknown mode shapes only.
    static uint32 flagsForMode(int mode);
    ~B2DebugDrawLayer() override;

    void draw(engine::Renderer* renderer, const engine::Mat4& transform) override;

    PhysicsDebugDraw* getDebugDraw() const { return debugDraw_.get(); }
    /// The world is about to be deleted: unhook from it and draw nothing from now on.
    void detachWorld();

private:
    B2DebugDrawLayer() = default;
    friend struct engine::AutoreleasedAccess;
    using engine::Layer::init;
    bool init(b2World* world, float ptmRatio, int mode);

    b2World* world_ = nullptr;
    std::unique_ptr<PhysicsDebugDraw> debugDraw_;  // installed in world_ while it lives
};
