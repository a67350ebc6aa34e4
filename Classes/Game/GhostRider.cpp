/*
 * Draws a second bicycle from the poses a GhostTrack has kept; the physics stays in the track. The
 * node takes a shared track, builds three sprites from its step 0 pictures, and from then on
 * showStep first makes the track reach the wanted step and then copies that step's pose and
 * pictures onto the sprites. A step without a pose means the run has crashed, which hides the node
 * for good.
 */
#include "Game/GhostRider.h"

#include "Utils/PrivateUserDefault.h"
#include "engine/scene/Sprite.h"

namespace {
constexpr uint8_t kGhostOpacity = 110;  // of 255: clearly not the player's bicycle
constexpr const char* kGhostKey = "ghost";

bool gEnabledForLaunch = false;

engine::Sprite* spriteOf(engine::SpriteFrame* picture, float scale)
{
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(picture);
    if (sprite) sprite->setScale(scale);
    return sprite;
}

void place(engine::Sprite* sprite, const GhostTrack::Place& place, engine::SpriteFrame* picture)
{
    sprite->setPosition(place.x, place.y);
    sprite->setRotation(place.rotation);
    if (picture && sprite->getSpriteFrame() != picture) sprite->setSpriteFrame(picture);
}
}  // namespace

GhostRider* GhostRider::create(std::shared_ptr<GhostTrack> track)
{
    return engine::createAutoreleasedWith<GhostRider>(&GhostRider::initWithTrack, std::move(track));
}

GhostRider::~GhostRider() = default;

bool GhostRider::initWithTrack(std::shared_ptr<GhostTrack> track)
{
    // An invalid track has no pose or picture even for step 0, so it is refused before any sprite
    // is made.
    if (!engine::Node::init() || !track || !track->isValid()) return false;
    track_ = std::move(track);
    const GhostTrack::Pictures pictures = track_->picturesAt(0);
    frame_ = spriteOf(pictures.frame, track_->getScale());
    rearWheel_ = spriteOf(pictures.rearWheel, track_->getScale());
    frontWheel_ = spriteOf(pictures.frontWheel, track_->getScale());
    if (!frame_ || !rearWheel_ || !frontWheel_) return false;
    // The same stacking as the player's bicycle: frame, then rear and front wheel.
    addChild(frame_, 0);
    addChild(rearWheel_, 1);
    addChild(frontWheel_, 2);
    setCascadeOpacityEnabled(true);
    setOpacity(kGhostOpacity);
    showStep(0);
    return true;
}

void GhostRider::showStep(uint32_t step)
{
    if (crashed_) return;
    // Riding ahead left the track short of this ride: step the ghost's world beside it, and a
    // little faster, until the track is ridden out.
    const uint32_t taken = track_->reach(step, catchingUp_ ? kCatchUpSteps : 0);
    // Once a call had to step the world, later calls ask for two extra steps. With poses up to
    // 100, step 101 takes one step; step 102 then takes one plus two, so the track stands at 104.
    catchingUp_ = (catchingUp_ || taken > 0) && !track_->isRiddenOut();
    shownStep_ = step;
    const GhostTrack::Pose* pose = track_->poseAt(step);
    // After reach, a valid track lacks this pose only if the run crashed in or before the step.
    if (!pose) {
        crashed_ = true;
        setVisible(false);
        return;
    }
    const GhostTrack::Pictures pictures = track_->picturesAt(step);
    place(frame_, pose->frame, pictures.frame);
    place(rearWheel_, pose->rearWheel, pictures.rearWheel);
    place(frontWheel_, pose->frontWheel, pictures.frontWheel);
}

bool GhostRider::isEnabled()
{
    // The launch flag can only add a ghost: false leaves the stored choice in force.
    return gEnabledForLaunch || getStoredChoice();
}
void GhostRider::setEnabledForLaunch(bool enabled)
{
    gEnabledForLaunch = enabled;
}

void GhostRider::setStoredChoice(bool enabled)
{
    PrivateUserDefault::setValue(PrivateUserDefault::getKeyName(kGhostKey), enabled);
}

bool GhostRider::getStoredChoice()
{
    return PrivateUserDefault::getValue(PrivateUserDefault::getKeyName(kGhostKey), false);
}
