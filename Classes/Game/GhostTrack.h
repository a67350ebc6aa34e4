#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Game/RunReplay.h"
#include "engine/base/Ref.h"

class ReplayRider;
namespace engine {
class SpriteFrame;
}

/// The ghost's run, ridden in a physics world of its own and kept as what its bicycle is drawn as
/// after each step. A stored run does not depend on the player, so it is ridden ahead while no
/// ride runs (rideAhead, a slice a frame) and a ride frame only looks its pose up; a ride that
/// comes before the track does steps the world on to the frame it needs (reach). Either way the
/// poses are those of the ghost's world after that many steps, bit for bit.
class GhostTrack {
public:
    struct Place {
        float x = 0.0f;
        float y = 0.0f;
        float rotation = 0.0f;  // degrees, clockwise, as the sprite takes it
        bool operator==(const Place&) const = default;
    };
    /// Frame, rear wheel and front wheel, in the ghost world's coordinates (the player's world
    /// node draws the ghost in the same ones).
    struct Pose {
        Place frame;
        Place rearWheel;
        Place frontWheel;
        bool operator==(const Pose&) const = default;
    };
    /// The pictures the three sprites show; they change rarely, so they are kept only where they do.
    struct Pictures {
        engine::SpriteFrame* frame = nullptr;
        engine::SpriteFrame* rearWheel = nullptr;
        engine::SpriteFrame* frontWheel = nullptr;
        bool operator==(const Pictures&) const = default;
    };

    explicit GhostTrack(const RunReplay& replay);
    ~GhostTrack();
    GhostTrack(const GhostTrack&) = delete;
    GhostTrack& operator=(const GhostTrack&) = delete;

    /// False when the ghost's world could not be built.
    bool isValid() const { return valid_; }
    const RunReplay& getReplay() const { return replay_; }
    /// Steps the ghost's world has taken.
    uint32_t getSteps() const { return steps_; }
    /// The step in which the ghost's run crashed, once ridden that far.
    std::optional<uint32_t> getCrashStep() const { return crashStep_; }
    /// Crashed, or ridden as far as a verification would: riding ahead stops there. A ride that
    /// outlasts the track still gets its frames (reach steps on).
    bool isRiddenOut() const;

    /// Steps the world until the track is ridden out or `budget` is spent; the steps taken.
    uint32_t rideAhead(std::chrono::nanoseconds budget);
    /// Steps the world (one step at a time, as beside the player) until the pose after `step`
    /// steps, or the crash before it, is known; then up to `extra` more steps short of the end.
    /// The steps taken.
    uint32_t reach(uint32_t step, uint32_t extra = 0);
    /// The pose after `step` steps; nullptr once the run crashed in or before that step, or when
    /// the track has not got that far (reach first).
    const Pose* poseAt(uint32_t step) const;
    /// The pictures shown after `step` steps (of a step the track has).
    Pictures picturesAt(uint32_t step) const;
    /// The sprites' scale in the ghost's world.
    float getScale() const { return scale_; }
    /// Memory the kept poses take.
    std::size_t bytes() const { return poses_.capacity() * sizeof(Pose) + pictures_.capacity() * sizeof(PicturesFrom); }

    // The track of the launch: the ghost races the best run, and one track serves every ride.
    /// The launch's track when it rides `replay`, else a new one for it that replaces it (nullptr
    /// when its world cannot be built).
    static std::shared_ptr<GhostTrack> forReplay(const RunReplay& replay);
    /// With ghosts on, the best stored run's track (built when the best run changed); with them
    /// off or no best run, none.
    static void chooseBest();
    static GhostTrack* current();
    /// A run the player chose to race (another player's, from the world board): the rides that
    /// follow race its ghost on its road instead of the best run's, until it is cleared (nullopt).
    static void setRaced(std::optional<RunReplay> replay);
    static const std::optional<RunReplay>& getRaced();
    static void clear();
    /// A slice of riding ahead for the launch's track, for frames in which no ride runs.
    static void rideAheadCurrent(std::chrono::nanoseconds budget);

private:
    struct PicturesFrom {
        uint32_t step = 0;
        Pictures pictures;
    };
    void stepOnce();
    void keep();

    RunReplay replay_;
    std::unique_ptr<ReplayRider> rider_;  // until the crash
    bool valid_ = false;
    uint32_t steps_ = 0;
    uint64_t stepLimit_ = 0;
    std::vector<Pose> poses_;                                // after 0, 1, 2 ... steps, up to the step before the crash
    std::vector<PicturesFrom> pictures_;                     // from which step on the sprites show which pictures
    std::vector<engine::RefPtr<engine::SpriteFrame>> held_;  // keeps the pictures above alive
    std::optional<uint32_t> crashStep_;
    float scale_ = 1.0f;
};
