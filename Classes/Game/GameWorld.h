#pragma once

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "Game/RunReplay.h"
#include "Utils/RandomHelper.h"
#include "engine/base/MathTypes.h"
#include "engine/scene/Node.h"

class CarSprite;
class GameScene;
class ItemSprite;
class MyContactListener;
class RoadSprite;
namespace engine {
class LayerColor;
}

/// One run of the ride: the physics world, the bicycle, the road stream, rocks, the contact
/// listener and the best-distance marker. Each frame it turns the finger into the frame's
/// rotation, steps the physics, moves nodes onto bodies, scrolls, lays road, applies the crash
/// rules, reports the score and handles rock hits.
class GameWorld : public engine::Node {
public:
    /// The ride is laid out for this screen, in points, whatever the window: every run then rides
    /// the same on every screen, and a taller view only lifts the world (getViewLift).
    static constexpr float kRideWidth = 320.0f;
    static constexpr float kRideHeight = 480.0f;

    /// A player's run: its seed comes from RandomHelper::beginRun.
    static GameWorld* createWorld(float carScale, float unused);
    /// A world that re-rides a replay of `seed`: no scene above it, silent, its own random stream,
    /// and it leaves the stored records alone (verification and the ghost).
    static GameWorld* createRide(uint32_t seed, const RunReplay::Rules& rules = {});
    using engine::Node::init;
    virtual bool init(float carScale, float unused);
    virtual void touchBegan(engine::Vec2 point);
    virtual void touchMoved(engine::Vec2 point);
    virtual void touchEnded(engine::Vec2 point);
    ~GameWorld() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    CarSprite* getCar() const { return car; }
    void gas();
    void reverse() {}
    void checkGameOver() {}
    void updateScore();
    void initStartPoint();
    void checkItem();

    // Road stream.
    void loadMap();
    void updateRoad();
    int getRandomRoad();
    int getEasyGroup();
    int getNormalGroup();
    int getHardGroup();
    bool isSetItemInRoad(int id);

    engine::Vec2 getScrollDelta() const { return scrollDelta; }
    b2World* getPhysicsWorld() const { return world; }
    MyContactListener* getContactListener() const { return contactListener.get(); }
    const std::vector<RoadSprite*>& getRoads() const { return roads; }
    const std::vector<engine::LayerColor*>& getFills() const { return fills; }
    const std::vector<ItemSprite*>& getItems() const { return items; }
    RoadSprite* getStartRoad() const { return startRoad; }
    b2Body* getStartBlock() const { return startBlock; }
    bool getIsTouching() const { return isTouching; }
    float getAngularVelocity() const { return angularVelocity; }
    bool getIsWheelieStarted() const { return isWheelieStarted; }
    bool getIsTouchedOnce() const { return isTouchedOnce; }
    float getItemChance() const { return itemChance; }
    /// The play scene above the parent layer, or nullptr (a bare world in tests).
    GameScene* getGameScene() const;
    /// Set by the crash: which rule ended the run ("front wheel down", "tipped over", "frame on road").
    const char* getCrashReason() const { return crashReason; }
    /// Switches for judging the ride during development, the same for every world of the launch
    /// (the launch's flags set them). The defaults are a player's game.
    struct DevSwitches {
        /// false (--no-rocks): the rock draws still happen, but no rock is laid.
        bool rocks = true;
        /// --piece N: every piece laid after the first ones is piece N (1-30), so that one piece can
        /// be judged from a steady wheelie. 0 draws them as usual.
        int forcedPiece = 0;
        /// --debug-physics: a non-zero mode gives every world created from then on a
        /// B2DebugDrawLayer in that mode (B2DebugDrawLayer::flagsForMode). 0 attaches none.
        int debugDrawMode = 0;
    };
    /// A forced piece outside 1-30 is taken as 0.
    static void setDevSwitches(const DevSwitches& switches);
    static const DevSwitches& getDevSwitches();
    /// Back to a player's game.
    static void resetDevSwitches() { setDevSwitches(DevSwitches{}); }
    /// Time spent in b2World::Step during the last update, in seconds (benchmarks read it).
    double getLastStepSeconds() const { return lastStepSeconds; }

    uint32_t getRunSeed() const { return replay.seed; }
    /// Updates run so far; a touch heard now belongs to the next one.
    uint32_t getSteps() const { return steps; }
    /// The farthest whole metre reached while riding.
    long long getMetres() const { return metres; }
    /// The run's replay: touches so far; steps, metres and reason once it crashed.
    const RunReplay& getReplay() const { return replay; }
    /// Points by which the view lifts the ride above its place on the reference screen.
    float getViewLift() const;

private:
    GameWorld() = default;
    friend struct engine::AutoreleasedAccess;
    bool initRun(uint32_t seed, float carScale, const RunReplay::Rules& rules);
    void recordTouch(bool down);
    void crash(const char* reason);
    bool frameTouchesRoad() const;
    void syncNodesToBodies();
    void dropOldestPiece();
    void layPiece(RoadSprite* piece, engine::Vec2 s, engine::Vec2 e);
    void addFill(RoadSprite* piece);
    void addBestMarker();
    engine::LayerColor* makeFill(RoadSprite* piece);
    long long currentScore() const;

    engine::Size winSize;
    engine::Vec2 lastCarPos;
    b2World* world = nullptr;
    CarSprite* car = nullptr;
    std::vector<RoadSprite*> roads;          // children of this node
    std::vector<engine::LayerColor*> fills;  // children of this node; null in a ride (never drawn)
    std::vector<ItemSprite*> items;          // children of this node
    std::unique_ptr<MyContactListener> contactListener;
    RoadSprite* startRoad = nullptr;
    b2Body* startBlock = nullptr;
    engine::LayerColor* startFill = nullptr;
    bool isTouching = false;
    float angularVelocity = 0.0f;  // rad/s counter-clockwise imposed on the frame
    bool isWheelieStarted = false;
    bool isTouchedOnce = false;
    float itemChance = 0.0f;  // percent
    float carScale = 1.0f;
    engine::Vec2 scrollDelta;
    const char* crashReason = nullptr;
    double lastStepSeconds = 0.0;
    bool isRide = false;
    std::unique_ptr<RandomHelper::Stream> stream;  // the run's own draws
    uint32_t steps = 0;
    long long metres = 0;
    RunReplay replay;
};
