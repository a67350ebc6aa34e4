#pragma once

#include <array>
#include <functional>
#include <vector>

#include "Game/TouchDelegate.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

class BackMainBackLayer;
class FrontMainBackLayer;
class GameScene;
class GameWorld;
class GhostRider;
class InputLayer;
struct RunReplay;
namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

/// The body of the play screen: three backgrounds, six scenery bands, the world and the touch layer.
class GameLayer : public engine::Node, public TouchDelegate {
public:
    enum Tag {
        kTagBackground1 = 1,
        kTagFarBand1 = 4,
        kTagNearBand1 = 7,
        kTagWorld = 10,
        kTagInput = 11,
    };

    static GameLayer* create();
    bool init() override;
    ~GameLayer() override;

    void gameStart();
    void gameEnd();
    void update(float dt) override;

    InputLayer* getInputLayer() const;
    GameScene* getGameScene() const;
    GameWorld* getWorld() const { return world_; }
    /// The best run's ghost, when ghosts are on and a best run is stored.
    GhostRider* getGhost() const { return ghost_; }
    int getBackgroundCounter() const { return backgroundCounter_; }
    /// The texture of scenery set `set` (0-based): its background and both bands share it.
    engine::Texture2D* getSceneryTexture(int set) const;

    void initBackgroundLayers();
    /// Keeps the set that the next change brings in on the GPU, once the ride is close to it.
    void holdNextScenery();
    void checkChangeBackground();
    /// `faded` runs once `out` has faded and is hidden.
    void fadeInFadeOutBackground(engine::Node* in, engine::Node* out, std::function<void()> faded = {});
    void fadeInFadeOutBackgroundLayers(engine::Node* in, engine::Node* out);
    /// True while one scenery set fades out and the next in: two sets are drawn.
    bool sceneryFading() const;

    void changeTouchStatus(TouchStatus status) override;
    void changeTouchMoved(engine::Vec2 delta) override;
    void touchBegan(engine::Vec2 point) override;
    void touchMoved(engine::Vec2 point) override;
    void touchEnded(engine::Vec2 point) override;

private:
    GameLayer() = default;
    friend struct engine::AutoreleasedAccess;
    void addGhost(const RunReplay& best);
    /// After the player's crash: the ghost's next step, until its own run has crashed.
    void rideGhostOn();
    /// Keeps a set's texture on the GPU (uploaded ahead) or lets it go; each set is held once at most.
    void holdScenery(int set, bool held);
    /// Lets go of a set that has faded out and frees its GPU copy.
    void releaseScenery(int set);

    engine::Size winSize_;
    engine::Vec2 center_;
    GameWorld* world_ = nullptr;   // a child
    GhostRider* ghost_ = nullptr;  // a child of the world's node
    std::vector<engine::RefPtr<engine::Sprite>> backgrounds_;
    std::vector<engine::RefPtr<BackMainBackLayer>> farLayers_;
    std::vector<engine::RefPtr<FrontMainBackLayer>> nearLayers_;
    int backgroundCounter_ = 1;
    bool rideOver_ = false;              // the player's run has crashed
    std::array<bool, 3> heldScenery_{};  // per set: kept resident by this layer
};
