/*
 * Rides a recorded run again in a new world built from its seed and rules, and checks that it ends
 * the same way. Each step hands over the touches that are due, then advances the world by a fixed
 * sixtieth of a second. verify repeats this until the car is dead or the step limit is reached,
 * then compares the results.
 */
#include "Game/ReplayRider.h"

#include <cstdio>

#include "Game/GameWorld.h"
#include "Game/Object/CarSprite.h"

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr uint32_t kOvertimeSteps = 60 * 60;  // a ride that outlives its replay is given up on

std::string describe(long long metres, uint32_t steps, const std::string& reason)
{
    char line[160];
    std::snprintf(line, sizeof line, "%lld m in %u frames (%s)", metres, steps, reason.c_str());
    return line;
}
}  // namespace

ReplayRider::ReplayRider(const RunReplay& replay)
    : replay_(replay), world_(GameWorld::createRide(replay.seed, replay.rules))
{
    // Holds the world for the rider's lifetime; the destructor gives this reference back.
    if (world_) world_->retain();
}

ReplayRider::~ReplayRider()
{
    if (world_) world_->release();
}

bool ReplayRider::hasCrashed() const
{
    // A missing world counts as crashed, so the car is not asked for and riding loops end.
    return !world_ || world_->getCar()->getIsDead();
}

void ReplayRider::step()
{
    if (!world_) return;
    const uint32_t now = world_->getSteps();
    // The index only moves forward, so each touch is delivered once. Touches must be sorted by
    // step, since a later one waits behind the one before it.
    for (; nextTouch_ < replay_.touches.size() && replay_.touches[nextTouch_].step <= now; ++nextTouch_) {
        replay_.touches[nextTouch_].down ? world_->touchBegan({}) : world_->touchEnded({});
    }
    world_->update(kStep);
}

uint64_t ReplayRider::getStepLimit() const
{
    // Widened before adding so that a huge stored step count cannot wrap; 1000 steps give a limit
    // of 4600.
    return static_cast<uint64_t>(replay_.steps) + kOvertimeSteps;
}

void ReplayRider::rideToEnd()
{
    const uint64_t limit = getStepLimit();
    while (world_ && !hasCrashed() && world_->getSteps() < limit) step();
}

ReplayRider::Verdict ReplayRider::verify(const RunReplay& replay)
{
    ReplayRider rider(replay);
    if (!rider.isValid()) return {false, "cannot build the world to ride it"};
    rider.rideToEnd();
    const RunReplay& ridden = rider.getWorld()->getReplay();
    const std::string stored = describe(replay.metres, replay.steps, replay.reason);
    if (!rider.hasCrashed()) {
        return {false, "differs: still riding after " + std::to_string(rider.getWorld()->getSteps()) + " frames at " +
                           std::to_string(rider.getWorld()->getMetres()) + " m; the replay says " + stored};
    }
    const std::string rode = describe(ridden.metres, ridden.steps, ridden.reason);
    // Distance, frame count and reason must all match exactly; one frame more or less is a
    // difference.
    if (ridden.metres == replay.metres && ridden.steps == replay.steps && ridden.reason == replay.reason) {
        return {true, "verified: " + rode};
    }
    return {false, "differs: rode " + rode + "; the replay says " + stored};
}
