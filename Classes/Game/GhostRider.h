#pragma once

#include <cstdint>
#include <memory>

#include "Game/GhostTrack.h"
#include "engine/scene/Node.h"

namespace engine {
class Sprite;
}

/// A translucent second bicycle riding a stored run beside the player. Its run is a GhostTrack,
/// ridden in a physics world of its own, mostly before the player's run starts; it only ever
/// draws, so the player's ride is the same with it or without it. It leaves the screen when its
/// run crashes.
class GhostRider : public engine::Node {
public:
    /// Steps the ghost's world takes a frame, besides the one the frame needs, once a ride has
    /// come before the track: it catches up and later frames only look up.
    static constexpr uint32_t kCatchUpSteps = 2;

    static GhostRider* create(std::shared_ptr<GhostTrack> track);
    ~GhostRider() override;

    /// Shows the ghost as it is after `step` steps of its run: the player's world has taken as many.
    void showStep(uint32_t step);
    uint32_t getShownStep() const { return shownStep_; }
    bool hasCrashed() const { return crashed_; }
    const GhostTrack& getTrack() const { return *track_; }

    /// Whether play screens get a ghost: `--ghost` for one launch, else the stored choice.
    static bool isEnabled();
    static void setEnabledForLaunch(bool enabled);
    /// The choice kept in the settings ("Rolvena_ghost").
    static void setStoredChoice(bool enabled);
    static bool getStoredChoice();

private:
    GhostRider() = default;
    friend struct engine::AutoreleasedAccess;
    bool initWithTrack(std::shared_ptr<GhostTrack> track);

    std::shared_ptr<GhostTrack> track_;
    engine::Sprite* frame_ = nullptr;  // children
    engine::Sprite* rearWheel_ = nullptr;
    engine::Sprite* frontWheel_ = nullptr;
    uint32_t shownStep_ = 0;
    bool catchingUp_ = false;
    bool crashed_ = false;
};
