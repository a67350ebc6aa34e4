#pragma once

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
}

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

    void gameStart();
    void gameEnd();
    void update(float dt) override;

    InputLayer* getInputLayer() const;
    GameScene* getGameScene() const;
    GameWorld* getWorld() const { return world_; }
    /// The best run's ghost, when ghosts are on and a best run is stored.
    GhostRider* getGhost() const { return ghost_; }
    int getBackgroundCounter() const { return backgroundCounter_; }

    void initBackgroundLayers();
    void checkChangeBackground();
    void fadeInFadeOutBackground(engine::Node* in, engine::Node* out);
    void fadeInFadeOutBackgroundLayers(engine::Node* in, engine::Node* out);

    void changeTouchStatus(TouchStatus status) override;
    void changeTouchMoved(engine::Vec2 delta) override;
    void touchBegan(engine::Vec2 point) override;
    void touchMoved(engine::Vec2 point) override;
    void touchEnded(engine::Vec2 point) override;

private:
    GameLayer() = default;
    friend struct engine::AutoreleasedAccess;
    void addGhost(const RunReplay& best);

    engine::Size winSize_;
    engine::Vec2 center_;
    GameWorld* world_ = nullptr;  // a child
    GhostRider* ghost_ = nullptr;  // a child of the world's node
    std::vector<engine::RefPtr<engine::Sprite>> backgrounds_;
    std::vector<engine::RefPtr<BackMainBackLayer>> farLayers_;
    std::vector<engine::RefPtr<FrontMainBackLayer>> nearLayers_;
    int backgroundCounter_ = 1;
};
