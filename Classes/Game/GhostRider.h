#pragma once

#include <memory>
#include <optional>

#include "RunReplay.h"
#include "engine/scene/Node.h"

class ReplayRider;
namespace engine {
class Sprite;
}

/// A translucent second bicycle riding a stored run beside the player. Its ride has a physics
/// world of its own, stepped once per step of the player's; it only ever draws, so the player's
/// ride is the same with it or without it. It leaves the screen when its run crashes.
class GhostRider : public engine::Node {
public:
    static GhostRider* create(const RunReplay& replay);
    ~GhostRider() override;

    /// One simulation step, then the sprites onto the ghost's bodies.
    void step();
    bool hasCrashed() const;
    const ReplayRider* getRider() const { return rider_.get(); }

    /// Whether play screens get a ghost: `--ghost` for one launch, else the stored choice.
    static bool isEnabled();
    static void setEnabledForLaunch(bool enabled);
    /// The choice kept in the settings ("Rolvena_ghost").
    static void setStoredChoice(bool enabled);
    static bool getStoredChoice();

private:
    GhostRider() = default;
    friend struct engine::AutoreleasedAccess;
    bool initWithReplay(const RunReplay& replay);
    void follow();

    std::unique_ptr<ReplayRider> rider_;
    engine::Sprite* frame_ = nullptr;  // children
    engine::Sprite* rearWheel_ = nullptr;
    engine::Sprite* frontWheel_ = nullptr;
};
