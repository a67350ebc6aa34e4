// One run of the ride in bare Box2D, with the game world's rules: the per-frame step in the
// game's order, the wheelie control, the crash rules, the road stream with its random draws,
// the bicycle's bodies and joints, contact counting and rocks. Distances are in points
// unless a name says metres.
#pragma once

#include "Autopilot.h"
#include "ShapeLibrary.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ridesim {

enum class CrashReason { None, FrontWheelDown, TippedOver, FrameOnRoad };
const char* crashName(CrashReason reason);

struct RideOptions {
    uint32_t seed = 1;
    bool rocks = true;
    /// When not empty, the stream lays these ids in order and piece 1 after them, instead of
    /// drawing pieces by distance (the start piece and the first piece stay piece 1).
    std::vector<int> forcedPieces;
};

struct Node {  // what a body carries as user data, like the game's nodes
    int tag = 0;
    float x = 0.0f, y = 0.0f;  // points
    float rotation = 0.0f;     // degrees clockwise
    b2Body* body = nullptr;
};

struct Road : Node {
    int id = 0;
    b2Vec2 startPos{0, 0}, endPos{0, 0};   // points
    std::vector<b2Vec2> surface;           // world points, left to right
};

struct Rock : Node {};

struct RockHit {
    int frame = 0;
    float x = 0.0f;
};

class ContactCounter : public b2ContactListener {
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    std::vector<std::pair<b2Fixture*, b2Fixture*>> contacts;  // touching pairs, oldest first
    int front = 0;  // front wheel - road contacts
    int rear = 0;   // rear wheel - road contacts
};

class RideModel {
public:
    RideModel(const ShapeLibrary& shapes, const RideOptions& options);
    ~RideModel();
    RideModel(const RideModel&) = delete;
    RideModel& operator=(const RideModel&) = delete;

    void touchBegan();
    void touchEnded();
    /// One frame of the world's update.
    void step();

    bool isDead() const { return dead_; }
    CrashReason crashReason() const { return reason_; }
    int64_t score() const { return score_; }
    int frame() const { return frame_; }
    float carX() const { return car_.x; }
    float crashX() const { return crashX_; }
    RideView view() const;
    /// Left edges of every piece laid, in order, with their ids.
    const std::vector<std::pair<float, int>>& joins() const { return joins_; }
    const std::vector<RockHit>& rockHits() const { return rockHits_; }
    int rocksLaid() const { return rocksLaid_; }
    /// Road surface height at x, from the pieces alive now; very low where there is none.
    float surfaceAt(float x) const;

private:
    void loadMap();
    void initStartPoint();
    void createCar(float bottom);
    std::unique_ptr<Road> makeRoad(int id, float x, float y);
    void surfacePoints(int id, b2Vec2& s, b2Vec2& e) const;
    void updateRoad();
    int randomRoad();
    bool rockOnNewPiece();
    void addRock(const Road& piece);
    void gas();
    void unTouch();
    void crash(CrashReason reason);
    void syncNodes();
    bool frameOnRoad() const;
    void updateScore();
    void checkItem();
    int randInt(int lo, int hi);
    float randFloat(float lo, float hi);

    const ShapeLibrary& shapes_;
    RideOptions options_;
    b2World world_;
    ContactCounter listener_;
    std::mt19937 intRng_;    // the game's integer draws
    std::mt19937 floatRng_;  // the game's float draws (rock x)

    std::vector<std::unique_ptr<Road>> roads_;
    std::unique_ptr<Road> startRoad_;
    std::vector<std::unique_ptr<Rock>> rocks_;
    b2Body* startBlock_ = nullptr;
    Node car_, rearWheel_, frontWheel_;
    b2Body* carBody_ = nullptr;

    bool touching_ = false;
    float angularVelocity_ = 0.0f;
    bool wheelieStarted_ = false;
    bool touchedOnce_ = false;
    bool isGas_ = false;
    bool isReleased_ = false;
    bool dead_ = false;
    CrashReason reason_ = CrashReason::None;
    float crashX_ = 0.0f;
    int64_t score_ = 0;
    int frame_ = 0;
    size_t forcedNext_ = 0;
    std::vector<std::pair<float, int>> joins_;
    std::vector<RockHit> rockHits_;
    int rocksLaid_ = 0;
};

}  // namespace ridesim
