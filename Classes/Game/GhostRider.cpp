/*
 * Shows a faded second bicycle by re-riding a recorded run in a ReplayRider and copying that
 * ride's three sprites onto its own. Creation poses the copies once through follow(); after that,
 * step() advances the ride first and copies second, so the picture matches the step just run. The
 * on/off choice at the end is separate: neither creation nor stepping consults it.
 */
#include "GhostRider.h"

#include "CarSprite.h"
#include "GameWorld.h"
#include "PrivateUserDefault.h"
#include "ReplayRider.h"
#include "engine/scene/Sprite.h"

namespace {
constexpr uint8_t kGhostOpacity = 110;  // of 255: clearly not the player's bicycle
constexpr const char* kGhostKey = "ghost";

bool gEnabledForLaunch = false;

engine::Sprite* copyOf(engine::Sprite* shown)
{
    engine::Sprite* copy = engine::Sprite::createWithSpriteFrame(shown->getSpriteFrame());
    if (copy) copy->setScale(shown->getScaleX());
    return copy;
}

void place(engine::Sprite* copy, const engine::Sprite* shown)
{
    copy->setPosition(shown->getPosition());
    copy->setRotation(shown->getRotation());
    // Compared first, so the frame is set again only when the ride has switched pictures.
    if (copy->getSpriteFrame() != shown->getSpriteFrame()) copy->setSpriteFrame(shown->getSpriteFrame());
}
}  // namespace

GhostRider* GhostRider::create(const RunReplay& replay)
{
    return engine::createAutoreleasedWith<GhostRider>(&GhostRider::initWithReplay, replay);
}

GhostRider::~GhostRider() = default;

bool GhostRider::initWithReplay(const RunReplay& replay)
{
    if (!engine::Node::init()) return false;
    rider_ = std::make_unique<ReplayRider>(replay);
    // Must come before getWorld() is used: a replay the rider rejects ends creation here.
    if (!rider_->isValid()) return false;
    CarSprite* car = rider_->getWorld()->getCar();
    frame_ = copyOf(car);
    rearWheel_ = copyOf(car->getWheelLeftSprite());
    frontWheel_ = copyOf(car->getWheelRightSprite());
    if (!frame_ || !rearWheel_ || !frontWheel_) return false;
    // The same stacking as the player's bicycle: frame, then rear and front wheel.
    addChild(frame_, 0);
    addChild(rearWheel_, 1);
    addChild(frontWheel_, 2);
    // The opacity is set on this parent node; cascading carries it to the three sprites.
    setCascadeOpacityEnabled(true);
    setOpacity(kGhostOpacity);
    follow();
    return true;
}

bool GhostRider::hasCrashed() const { return rider_->hasCrashed(); }

void GhostRider::step()
{
    if (hasCrashed()) return;
    rider_->step();
    // Asked again because the step just run may be the one that crashes; the ghost then hides
    // without taking the final pose, and later calls return at the top.
    if (hasCrashed()) {
        setVisible(false);
        return;
    }
    follow();
}

void GhostRider::follow()
{
    CarSprite* car = rider_->getWorld()->getCar();
    place(frame_, car);
    place(rearWheel_, car->getWheelLeftSprite());
    place(frontWheel_, car->getWheelRightSprite());
}

// Either source is enough, so passing false for the launch does not switch off a stored true.
bool GhostRider::isEnabled() { return gEnabledForLaunch || getStoredChoice(); }
void GhostRider::setEnabledForLaunch(bool enabled) { gEnabledForLaunch = enabled; }

void GhostRider::setStoredChoice(bool enabled)
{
    PrivateUserDefault::setValue(PrivateUserDefault::getKeyName(kGhostKey), enabled);
}

bool GhostRider::getStoredChoice()
{
    return PrivateUserDefault::getValue(PrivateUserDefault::getKeyName(kGhostKey), false);
}
