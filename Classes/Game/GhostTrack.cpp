/*
 * Rides a stored run in a ReplayRider and records where the bicycle's three sprites stand after
 * each step, so an index into poses_ is a step count. Both rideAhead and reach advance through
 * stepOnce, which calls keep after each step that did not crash; poseAt and picturesAt only read.
 * A crash frees the rider, so the stepping loops check for it before every step. The static
 * functions share one track for the launch, picked by chooseBest: a raced run comes first, then
 * the best stored run if ghosts are enabled.
 */
#include "Game/GhostTrack.h"

#include <algorithm>

#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/Object/CarSprite.h"
#include "Game/ReplayRider.h"
#include "Utils/RunArchive.h"
#include "engine/assets/SpriteFrame.h"

namespace {
// Beyond a few minutes a track reserves no more up front.
constexpr uint64_t kMaxReplaySteps = 60 * 60 * 5;

std::shared_ptr<GhostTrack>& launchTrack()
{
    static std::shared_ptr<GhostTrack> track;
    return track;
}

std::optional<RunReplay>& racedRun()
{
    static std::optional<RunReplay> raced;
    return raced;
}

GhostTrack::Place placeOf(const engine::Node* node)
{
    return {node->getPositionX(), node->getPositionY(), node->getRotation()};
}
}  // namespace

GhostTrack::GhostTrack(const RunReplay& replay) : replay_(replay), rider_(std::make_unique<ReplayRider>(replay))
{
    if (!rider_->isValid()) {
        // With valid_ still false, isRiddenOut is true and reach takes no step, so the null rider
        // is not used.
        rider_.reset();
        return;
    }
    valid_ = true;
    stepLimit_ = rider_->getStepLimit();
    scale_ = rider_->getWorld()->getCar()->getScaleX();
    // The replay's length in one allocation; a ride beyond it grows the track as it goes.
    poses_.reserve(std::min<uint64_t>(replay.steps, kMaxReplaySteps) + 1);
    // Pose 0 is the state before any step; after n steps without a crash poses_ holds n + 1
    // entries.
    keep();
}

GhostTrack::~GhostTrack() = default;

bool GhostTrack::isRiddenOut() const
{
    return !valid_ || crashStep_ || steps_ >= stepLimit_;
}

void GhostTrack::stepOnce()
{
    rider_->step();
    ++steps_;
    if (rider_->hasCrashed()) {
        // The crash step gets no pose: a crash in step 500 leaves poses 0 to 499.
        crashStep_ = steps_;
        // Its world is done with: the poses stay.
        rider_.reset();
        return;
    }
    keep();
}

void GhostTrack::keep()
{
    const CarSprite* car = rider_->getWorld()->getCar();
    const engine::Sprite* rear = car->getWheelLeftSprite();
    const engine::Sprite* front = car->getWheelRightSprite();
    poses_.push_back({placeOf(car), placeOf(rear), placeOf(front)});
    const Pictures shown{car->getSpriteFrame(), rear->getSpriteFrame(), front->getSpriteFrame()};
    if (!pictures_.empty() && pictures_.back().pictures == shown) return;
    pictures_.push_back({static_cast<uint32_t>(poses_.size() - 1), shown});
    for (engine::SpriteFrame* picture : {shown.frame, shown.rearWheel, shown.frontWheel}) {
        // Pictures holds plain pointers, and the rider's world is freed at a crash while its
        // pictures are still looked up; one reference per distinct picture is enough.
        if (std::find(held_.begin(), held_.end(), picture) == held_.end()) held_.emplace_back(picture);
    }
}

uint32_t GhostTrack::rideAhead(std::chrono::nanoseconds budget)
{
    const auto start = std::chrono::steady_clock::now();
    uint32_t taken = 0;
    // The clock is read before each step, so the last one may run past the budget.
    while (!isRiddenOut() && std::chrono::steady_clock::now() - start < budget) {
        stepOnce();
        ++taken;
    }
    return taken;
}

uint32_t GhostTrack::reach(uint32_t step, uint32_t extra)
{
    uint32_t taken = 0;
    // Step 5 needs six poses, hence <=. The step limit is left out here, unlike in the loop for
    // the extra steps.
    while (valid_ && !crashStep_ && poses_.size() <= step) {
        stepOnce();
        ++taken;
    }
    for (; extra > 0 && !isRiddenOut(); --extra, ++taken) stepOnce();
    return taken;
}

const GhostTrack::Pose* GhostTrack::poseAt(uint32_t step) const
{
    if (crashStep_ && step >= *crashStep_) return nullptr;
    return step < poses_.size() ? &poses_[step] : nullptr;
}

GhostTrack::Pictures GhostTrack::picturesAt(uint32_t step) const
{
    // Finds the first entry that starts after the step; the one before it applies. With entries
    // from steps 0, 40 and 90, step 60 finds 90 and returns the pictures from 40.
    const auto after = std::upper_bound(pictures_.begin(), pictures_.end(), step,
                                        [](uint32_t s, const PicturesFrom& from) { return s < from.step; });
    return after == pictures_.begin() ? Pictures{} : std::prev(after)->pictures;
}

std::shared_ptr<GhostTrack> GhostTrack::forReplay(const RunReplay& replay)
{
    std::shared_ptr<GhostTrack>& track = launchTrack();
    // The same replay keeps its track and the steps already ridden. Replacing it drops only this
    // reference, so a GhostRider still showing the old track keeps it alive.
    if (track && track->getReplay() == replay) return track;
    track = std::make_shared<GhostTrack>(replay);
    if (!track->isValid()) track.reset();
    return track;
}

void GhostTrack::chooseBest()
{
    if (const std::optional<RunReplay>& raced = getRaced()) {
        forReplay(*raced);
        return;
    }
    const std::optional<RunReplay> best = GhostRider::isEnabled() ? RunArchive::getBestReplay() : std::nullopt;
    if (best) {
        forReplay(*best);
    } else {
        clear();
    }
}

GhostTrack* GhostTrack::current()
{
    return launchTrack().get();
}

void GhostTrack::setRaced(std::optional<RunReplay> replay)
{
    racedRun() = std::move(replay);
    chooseBest();
}

const std::optional<RunReplay>& GhostTrack::getRaced()
{
    return racedRun();
}

void GhostTrack::clear()
{
    // Leaves the raced run in place, so a later chooseBest builds its track again.
    launchTrack().reset();
}

void GhostTrack::rideAheadCurrent(std::chrono::nanoseconds budget)
{
    if (GhostTrack* track = current()) track->rideAhead(budget);
}
