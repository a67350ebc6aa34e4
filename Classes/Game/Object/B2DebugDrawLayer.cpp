/*
 * Draws a Box2D world's debug view through the renderer. init() installs debugDraw_ in the
 * borrowed world, and draw() has the world call back into it to fill one command. The world keeps
 * a bare pointer to debugDraw_, so the link is cut by detachWorld() before either side goes away.
 */
#include "Game/Object/B2DebugDrawLayer.h"

#include <utility>

#include "Game/Object/PhysicsDebugDraw.h"
#include "engine/render/Renderer.h"

namespace {
constexpr uint32 kShape = b2Draw::e_shapeBit;
constexpr uint32 kJoint = b2Draw::e_jointBit;
constexpr uint32 kAabb = b2Draw::e_aabbBit;
constexpr uint32 kPair = b2Draw::e_pairBit;
constexpr uint32 kCentre = b2Draw::e_centerOfMassBit;
}  // namespace

B2DebugDrawLayer* B2DebugDrawLayer::create(b2World* world, float ptmRatio, int mode)
{
    return engine::createAutoreleased<B2DebugDrawLayer>(world, ptmRatio, mode);
}

uint32 B2DebugDrawLayer::flagsForMode(int mode)
{
    switch (mode) {
    case 1: return kShape | kCentre;
    case 2:
    case 5: return kShape | kAabb | kCentre;
    case 3: return kShape | kJoint | kAabb | kPair;
    case 4: return kJoint | kAabb | kPair;
    case 6: return kJoint | kAabb | kPair | kCentre;
    case 7: return kShape | kJoint | kAabb | kCentre;
    case 8: return kShape | kJoint | kPair | kCentre;
    case 9: return kShape | kJoint | kAabb | kPair | kCentre;
    default: return kShape;
    }
}

bool B2DebugDrawLayer::init(b2World* world, float ptmRatio, int mode)
{
    // A null world is refused before anything is stored, which leaves the destructor nothing to
    // unhook.
    if (!world || !engine::Layer::init()) return false;
    world_ = world;
    debugDraw_ = std::make_unique<PhysicsDebugDraw>(ptmRatio);
    world_->SetDebugDraw(debugDraw_.get());
    debugDraw_->SetFlags(flagsForMode(mode));
    return true;
}

B2DebugDrawLayer::~B2DebugDrawLayer()
{
    detachWorld();
}

void B2DebugDrawLayer::detachWorld()
{
    // Runs from the destructor's body, while debugDraw_ still exists. A second call finds world_
    // null and does nothing.
    if (world_) world_->SetDebugDraw(nullptr);
    world_ = nullptr;
}

void B2DebugDrawLayer::draw(engine::Renderer* renderer, const engine::Mat4& transform)
{
    if (!world_) return;
    engine::PrimitiveCommand command;
    command.modelView = transform;
    command.what = "physics debug overlay";
    engine::PrimitiveCommand* previous = debugDraw_->getTarget();
    debugDraw_->setTarget(&command);
    world_->DebugDraw();
    // The target is a local, so it is put back before the command is moved away and goes out of
    // scope.
    debugDraw_->setTarget(previous);
    renderer->addPrimitives(std::move(command));
}
