/*
 * Runs one ride: it owns the physics world, lays road ahead of the bicycle and drops it behind,
 * and decides when the run ends. Touches only set flags and a rotation rate; update then reads the
 * last step's contacts, tests two crash rules, imposes the rate on the frame, steps the physics,
 * copies bodies to nodes, scrolls, lays road, tests the third crash rule, and last comes to score
 * and rocks. Random draws come from a stream seeded per run, and touches are stored with the count
 * of updates, so that createRide can ride a replay again. A crash destroys the bicycle's bodies,
 * so code after it must ask getIsDead before using them.
 */
#include "Game/GameWorld.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/Object/B2DebugDrawLayer.h"
#include "Game/Object/CarSprite.h"
#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/ItemSprite.h"
#include "Game/Object/MyContactListener.h"
#include "Game/Object/PhysicsScale.h"
#include "Game/Object/RoadSprite.h"
#include "Game/Object/WorldTags.h"
#include "Game/RoadSurface.h"
#include "Utils/PrivateUserDefault.h"
#include "Utils/RandomHelper.h"
#include "Utils/SoundManager.h"
#include "engine/action/ActionEase.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Check.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

using engine::Vec2;

namespace {
// Each update advances the physics by exactly this much, so a replay can count time in updates:
// 120 of them are two seconds of riding.
constexpr float kStep = 1.0f / 60.0f;  // s, whatever the frame time
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 1;
constexpr float kGravity = -10.0f;          // m/s^2
constexpr float kTipOverRotation = -89.0f;  // degrees
constexpr float kPointsPerScoreMetre = 80.0f;
constexpr float kRockThrowX = 15.0f;  // m/s, rear wheel
constexpr float kRockThrowY = 25.0f;
constexpr float kStartBlockHalfWidth = 1.5f;  // m
constexpr float kStartBlockHalfHeight = 1.0f;
constexpr float kStartBlockX = -3.125f;   // m
constexpr float kStartBlockLift = 30.0f;  // points above the first piece's top
constexpr float kStartBlockFriction = 0.9f;
constexpr float kStartRoadX = -319.5f;    // points
constexpr float kRoadHeightRatio = 0.3f;  // of the view height
constexpr float kMarkerLift = 50.0f;      // points above the view height
constexpr float kMarkerSignDrop = 100.0f;
constexpr float kMarkerStarLift = 22.5f;
constexpr int kDebugOverlayZ = 10000;  // above every other child, the crash smoke included

// Road stream.
constexpr int kFirstPieces = 3;
// With kRideWidth at 320 points this is 480 points, measured from the last piece's position to the
// bicycle's.
constexpr float kLayAheadViews = 1.5f;  // a piece is laid when the last one is closer than this
constexpr float kFillHeight = 1136.0f;
// Half a point less than the fill's height, so the top of the fill reaches half a point into the
// piece's box and no gap shows between them.
constexpr float kFillDrop = 1135.5f;
// The earth under the road pictures shows nowhere that the bicycle, the ghost or a rock can reach:
// drawn first, it leaves the bicycle and the road pieces after it side by side, one batch.
constexpr int kFillZ = 3;
constexpr int kRockFromMetres = 251;
constexpr float kRockChancePercent = 10.0f;
const engine::Color4B kEarth(129, 67, 0, 255);
constexpr const char* kTag = "GameWorld";
constexpr const char* kReinstall = "the game's resources are missing or damaged: reinstall Rolvena";

// Builds the piece for an id without placing it: id 7 uses the shape and picture "main_road_7".
// The anchor comes from the shape table, so that picture and collision outline line up.
RoadSprite* makePiece(int id)
{
    const GB2ShapeCache* shapes = GB2ShapeCache::sharedGB2ShapeCache();
    const std::string name = "main_road_" + std::to_string(id);
    ENGINE_CHECK(shapes->hasShape(name) && shapes->findPolygons(name), kTag,
                 "road piece %d (%s) missing from the shape tables; %s", id, name.c_str(), kReinstall);
    const Vec2 anchor = shapes->anchorPointForShape(name);
    RoadSprite* piece = RoadSprite::createRoad(id, Vec2::ZERO, Vec2::ZERO, anchor);
    ENGINE_CHECK(piece, kTag, "road piece %d: picture %s.png missing; %s", id, name.c_str(), kReinstall);
    return piece;
}

// One set of switches shared by all worlds, created at the first call with the defaults of a
// player's game.
GameWorld::DevSwitches& devSwitches()
{
    static GameWorld::DevSwitches switches;
    return switches;
}
}  // namespace

void GameWorld::setDevSwitches(const DevSwitches& switches)
{
    devSwitches() = switches;
    // Only the piece number is corrected: 31 becomes 0, which means drawn as usual, while the
    // other switches keep the values just copied.
    if (switches.forcedPiece < 1 || switches.forcedPiece > 30) devSwitches().forcedPiece = 0;
}

const GameWorld::DevSwitches& GameWorld::getDevSwitches()
{
    return devSwitches();
}

GameWorld* GameWorld::createWorld(float carScale, float unused)
{
    return engine::createAutoreleased<GameWorld>(carScale, unused);
}

GameWorld* GameWorld::createRide(uint32_t seed, const RunReplay::Rules& rules)
{
    auto* node = new GameWorld();
    // Must be set before initRun, which reads it to leave out the fills, the best marker and the
    // debug overlay.
    node->isRide = true;
    // Calls the base init directly, since this class's own init would take a new seed from
    // RandomHelper::beginRun instead of the replay's.
    if (node->engine::Node::init() && node->initRun(seed, 1.0f, rules)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

GameWorld::~GameWorld()
{
    // The nodes that bodies carry never touch their bodies again; the world can go first.
    if (world) world->SetContactListener(nullptr);
    // The overlay is a child and outlives this destructor's body, so it has to let go of the world
    // before the world is deleted.
    for (engine::Node* child : getChildren()) {
        if (auto* overlay = dynamic_cast<B2DebugDrawLayer*>(child)) overlay->detachWorld();
    }
    delete world;
}

bool GameWorld::init(float scale, float /*unused*/)
{
    if (!engine::Node::init()) return false;
    const DevSwitches& switches = getDevSwitches();
    // The switches that change the ride become the replay's rules, so a ride made from that replay
    // gets the same ones. The debug drawing mode does not affect the ride and stays out.
    return initRun(RandomHelper::beginRun(), scale, {.rocks = switches.rocks, .piece = switches.forcedPiece});
}

// Sets up the run in an order that matters: the stream before any draw, the world before any body,
// the road before the bicycle that stands on it. False means the bicycle could not be made; the
// world then stays for the destructor to delete.
bool GameWorld::initRun(uint32_t seed, float scale, const RunReplay::Rules& rules)
{
    replay = RunReplay{};
    replay.seed = seed;
    replay.rules = rules;
    stream = std::make_unique<RandomHelper::Stream>(seed);
    // Directs RandomHelper's draws to this run's stream until the function returns. loadMap draws
    // its pieces under it, so the same seed gives the same first road.
    RandomHelper::UseStream draws(*stream);
    winSize = engine::Director::getInstance()->getWinSize();
    scrollDelta = Vec2::ZERO;
    carScale = scale;

    world = new b2World(b2Vec2(0.0f, kGravity));
    isTouching = false;
    isWheelieStarted = false;
    isTouchedOnce = false;
    angularVelocity = 0.0f;
    itemChance = 0.0f;

    loadMap();

    car = CarSprite::createCar();
    if (!car) return false;
    car->setBottom(roads.front()->getBoundingBox().getMaxY());
    car->setScale(carScale);
    addChild(car, kTagCar, kTagCar);
    car->setWorld(world);
    car->createBody();
    car->scheduleUpdate();
    // The wheels are added to this node, not to the bicycle, so their positions and boxes share
    // one coordinate space with the rocks and the road. syncNodesToBodies and checkItem count on
    // that.
    addChild(car->getWheelLeftSprite(), kTagRearWheel, kTagRearWheel);
    addChild(car->getWheelRightSprite(), kTagFrontWheel, kTagFrontWheel);

    initStartPoint();

    lastCarPos = toPoints(car->getCarBody()->GetPosition());
    // The node starts at the bicycle's own position, and update then takes from its x whatever the
    // bicycle gains: 3 points forward move the node 3 points back, which holds the bicycle still
    // on the screen.
    setPosition(lastCarPos);

    contactListener = std::make_unique<MyContactListener>();
    // Contacts begin only inside a physics step and none has run yet, so the listener's counts
    // start complete.
    world->SetContactListener(contactListener.get());

    // A ride ends its setup here, before anything that reads the player's stored records.
    if (isRide) return true;
    if (PrivateUserDefault::getNormalBestScore(1) >= 1) addBestMarker();
    if (const int mode = devSwitches().debugDrawMode; mode != 0) {
        if (auto* overlay = B2DebugDrawLayer::create(world, kPointsPerMeter, mode)) {
            addChild(overlay, kDebugOverlayZ);
        }
    }
    return true;
}

void GameWorld::addBestMarker()
{
    // The lift is taken off because the whole world is raised by it. In a view 568 points high the
    // lift is 26.4, so the line's top is put at 591.6.
    Vec2 p(PrivateUserDefault::getBestPosition(), winSize.height + kMarkerLift - getViewLift());
    if (auto* line = engine::Sprite::createWithSpriteFrameName("main_check_point.png")) {
        line->setAnchorPoint(Vec2(0.5f, 1.0f));
        line->setPosition(p);
        line->setName("bestScoreLine");
        addChild(line, kTagBestMarker, kTagBestMarker);
    }
    p.y -= kMarkerSignDrop;
    if (auto* sign = engine::Sprite::createWithSpriteFrameName("main_best_1.png")) {
        sign->setAnchorPoint(Vec2(0.5f, 0.0f));
        sign->setPosition(p);
        addChild(sign, kTagBestMarker, kTagBestMarker);
    }
    if (auto* star = engine::Sprite::createWithSpriteFrameName("main_best_2.png")) {
        star->setAnchorPoint(Vec2(0.5f, 0.5f));
        star->setPosition(p.x, p.y + kMarkerStarLift);
        addChild(star, kTagBestMarker, kTagBestMarker);
        using namespace engine;
        // One pulse lasts 0.75 s: 0.15 s shrinking and fading out, 0.3 s growing, with the fade-in
        // over after half of that, and 0.3 s back to normal size.
        star->runAction(RepeatForever::create(
            Sequence::create(Spawn::create(EaseOut::create(ScaleTo::create(0.15f, 0.8f), 0.3f), FadeOut::create(0.15f)),
                             Spawn::create(EaseIn::create(ScaleTo::create(0.3f, 1.2f), 0.3f), FadeIn::create(0.15f)),
                             EaseInOut::create(ScaleTo::create(0.3f, 1.0f), 0.3f))));
    }
}

// Closes the road behind the start with a fixed block and one extra piece of road. The block
// reaches from -4.625 m to -1.625 m. It is given no node, so the loops that look up a body's node
// pass over it.
void GameWorld::initStartPoint()
{
    const float top = roads.front()->getBoundingBox().getMaxY();
    b2BodyDef blockDef;
    blockDef.type = b2_staticBody;
    blockDef.position.Set(kStartBlockX, (top + kStartBlockLift) / kPointsPerMeter);
    startBlock = world->CreateBody(&blockDef);
    b2PolygonShape box;
    box.SetAsBox(kStartBlockHalfWidth, kStartBlockHalfHeight);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    fixture.friction = kStartBlockFriction;
    startBlock->CreateFixture(&fixture);

    // This piece is kept out of roads, and its fill out of fills, so dropOldestPiece does not take
    // it and the stream's count of three is not upset.
    startRoad = RoadSprite::createRoad(1, Vec2::ZERO, Vec2::ZERO, Vec2::ZERO);
    startRoad->setPosition(kStartRoadX, kRideHeight * kRoadHeightRatio);
    addChild(startRoad, kTagRoad, kTagRoad);
    startRoad->setWorld(world);
    startRoad->createBody();

    startFill = makeFill(startRoad);
}

// Zero at the reference height of 480 points; a view of 568 points gives 88 * 0.3 = 26.4.
float GameWorld::getViewLift() const
{
    return (winSize.height - kRideHeight) * kRoadHeightRatio;
}

void GameWorld::onEnter()
{
    engine::Node::onEnter();
}
void GameWorld::onExit()
{
    engine::Node::onExit();
}

GameScene* GameWorld::getGameScene() const
{
    auto* layer = dynamic_cast<GameLayer*>(getParent());
    return layer ? layer->getGameScene() : nullptr;
}

// The distance that picks road pieces and rocks. Without a scene, as in a ride, the world's own
// metres take its place, so the difficulty still rises with distance.
long long GameWorld::currentScore() const
{
    const GameScene* scene = getGameScene();
    return scene ? scene->getScore() : metres;
}

void GameWorld::gas()
{
    car->gas();
}

// The frame time is ignored: one call is one fixed step. Raising steps first makes a touch stored
// with the value n take effect in update n + 1.
void GameWorld::update(float /*dt*/)
{
    RandomHelper::UseStream draws(*stream);
    ++steps;
    // These counts date from the previous step, as this update's step comes further down.
    const int front = contactListener->getRightWheelContact();
    const int rear = contactListener->getLeftWheelContact();
    const bool alive = !car->getIsDead();

    // From here on the front wheel may not come down again. It takes a first touch and then a
    // moment with the front wheel off the ground, so rolling at the start on both wheels does not
    // end the run.
    if (isTouchedOnce && !isWheelieStarted && front <= 0) isWheelieStarted = true;

    if (alive) {
        // Node rotation is the negated body angle, so leaning back counts downwards: -89.5 degrees
        // is past the limit. It ends the run only with the rear wheel on the ground; in the air
        // the bicycle may turn further.
        if (car->getRotation() < kTipOverRotation && rear > 0) {
            crash("tipped over");
        } else if (isWheelieStarted && front > 0) {
            crash("front wheel down");
        }
    }

    const BicycleDef& bicycle = car->getDef();
    // Asked again instead of using alive, because a crash just above has already destroyed the
    // bodies.
    if (isTouching && !car->getIsDead()) {
        // Holding makes the rotation faster with every update, and the rate is written over
        // whatever the physics had worked out for the frame.
        angularVelocity += bicycle.controlStep;
        gas();
        car->getCarBody()->SetAngularVelocity(angularVelocity);
    } else {
        // After release the rate falls step by step, but only while the tilt and the rate are both
        // above the bicycle's limits. With the front wheel on the ground nothing is imposed and
        // the physics alone turns the frame.
        if (front <= 0) {
            if (car->getRotation() > bicycle.releaseMaxTiltDeg && angularVelocity > bicycle.releaseMinRate) {
                angularVelocity -= bicycle.controlStep;
            }
            if (!car->getIsDead()) car->getCarBody()->SetAngularVelocity(angularVelocity);
        }
        if (!car->getIsDead()) car->unTouch();
    }

    const auto stepStart = std::chrono::steady_clock::now();
    world->Step(kStep, kVelocityIterations, kPositionIterations);
    lastStepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart).count();
    world->DebugDraw();

    syncNodesToBodies();

    if (!car->getIsDead()) {
        const Vec2 carPos = toPoints(car->getCarBody()->GetPosition());
        scrollDelta = carPos - lastCarPos;
        setPositionX(getPositionX() - scrollDelta.x);
        car->setPosition(carPos);
        lastCarPos = carPos;
    } else {
        scrollDelta = Vec2::ZERO;
    }

    updateRoad();
    // Each laid piece adds one entry to fills, so a fourth piece drops the first and three remain.
    // Rides store null entries to keep the same count and drop pieces at the same updates.
    if (fills.size() > 3) dropOldestPiece();

    // Tested after the step, since Box2D does not allow bodies to be destroyed during one. The
    // return leaves out the score, so distance gained in this last step is not counted.
    if (frameTouchesRoad()) {
        crash("frame on road");
        return;
    }

    updateScore();
    if (!car->getIsDead()) checkItem();
}

void GameWorld::syncNodesToBodies()
{
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        engine::Node* node = nodeOf(body);
        if (!node) continue;
        node->setPosition(toPoints(body->GetPosition()));
        // Box2D angles are radians counted counter-clockwise, while node rotation is in degrees
        // clockwise, hence the minus sign.
        node->setRotation(-(body->GetAngle() * kDegreesPerRadian));
    }
}

void GameWorld::dropOldestPiece()
{
    if (fills.front()) removeChild(fills.front(), true);
    fills.erase(fills.begin());
    RoadSprite* oldest = roads.front();
    // The body goes before the node, because removeChild may free the piece whose body pointer is
    // needed here.
    world->DestroyBody(oldest->getRoadBody());
    oldest->setRoadBody(nullptr);
    removeChild(oldest, true);
    roads.erase(roads.begin());
}

// True when the frame itself touches road. Box2D gives the two fixtures in no useful order, so
// both are tried; the wheels have other tags and do not count.
bool GameWorld::frameTouchesRoad() const
{
    for (const MyContact& contact : contactListener->contacts) {
        const engine::Node* a = nodeOf(contact.fixtureA->GetBody());
        const engine::Node* b = nodeOf(contact.fixtureB->GetBody());
        if (!a || !b) continue;
        if ((a->getTag() == kTagCar && b->getTag() == kTagRoad) ||
            (a->getTag() == kTagRoad && b->getTag() == kTagCar)) {
            return true;
        }
    }
    return false;
}

// Ends the run. The replay is completed first, then the bodies are destroyed and their pointers
// cleared. It must be called outside a physics step, and update calls it just before or just after
// one.
void GameWorld::crash(const char* reason)
{
    crashReason = reason;
    replay.steps = steps;
    replay.metres = metres;
    replay.reason = reason;
    car->setIsDead(true);
    // Destroying the bodies ends their contacts (the listener hears EndContact for each).
    world->DestroyBody(car->getCarBody());
    world->DestroyBody(car->getWheelLeftBody());
    world->DestroyBody(car->getWheelRightBody());
    car->setCarBody(nullptr);
    car->setWheelLeftBody(nullptr);
    car->setWheelRightBody(nullptr);
    car->playerDie();
    // A ride stops here, so it ends no game, moves no stored best position and plays no sound.
    if (isRide) return;
    if (auto* layer = dynamic_cast<GameLayer*>(getParent())) layer->gameEnd();
    const float x = car->getPositionX();
    // The marker shows where the player's farthest run ended: not one under changed rules.
    if (replay.rules.isNormal() && x >= PrivateUserDefault::getBestPosition()) PrivateUserDefault::setBestPosition(x);
    SoundManager::getInstance()->playSound("SE_GameOver.mp3", false, 1.0f, 0.0f, 1.0f);
}

// Turns the bicycle's x into whole metres: 4039.9 points become 4039, then 50.49, then 50. The
// world's metres keep the farthest value, while the scene is given the current one, which drops
// when the bicycle rolls back.
void GameWorld::updateScore()
{
    // The quotient is tested before it is truncated: from x = -1 down nothing is reported.
    const float quotient = static_cast<float>(static_cast<long long>(car->getPositionX())) / kPointsPerScoreMetre;
    if (quotient < 0.0f || car->getIsDead()) return;
    metres = std::max(metres, static_cast<long long>(quotient));
    if (GameScene* scene = getGameScene()) scene->updateScore(static_cast<long long>(quotient));
}

// Compares the wheels' boxes with each rock's box. A hit throws the rear wheel forward and up and
// uses up the rock.
void GameWorld::checkItem()
{
    const engine::Rect front = car->getWheelRightSprite()->getBoundingBox();
    const engine::Rect rear = car->getWheelLeftSprite()->getBoundingBox();
    for (auto it = items.begin(); it != items.end(); ++it) {
        ItemSprite* rock = *it;
        const engine::Rect box = rock->getBoundingBox();
        if (!box.intersectsRect(front) && !box.intersectsRect(rear)) continue;
        car->getWheelLeftBody()->SetLinearVelocity(b2Vec2(kRockThrowX, kRockThrowY));
        world->DestroyBody(rock->getItemBody());
        items.erase(it);
        removeChild(rock, true);
        if (!isRide) SoundManager::getInstance()->playSound("SE_Jump.mp3", false, 1.0f, 0.0f, 1.0f);
        // Erasing has made the iterator invalid, so the loop must stop here; a second rock touched
        // at the same time waits for the next update.
        return;
    }
}

// Stores the touch with the number of updates already run: after 120 updates the entry holds 120
// and belongs to update 121. Touches after the crash are left out, as they no longer change the
// run.
void GameWorld::recordTouch(bool down)
{
    if (!car->getIsDead()) replay.touches.push_back({steps, down});
}

void GameWorld::touchBegan(Vec2 /*point*/)
{
    recordTouch(true);
    isTouching = true;
    // Until the front wheel has left the ground, every touch starts again from the bicycle's
    // starting rate. After that the rate carries on from where it stood, so short taps add up.
    if (!isWheelieStarted) {
        angularVelocity = car->getDef().touchStartRate;
        if (contactListener->getRightWheelContact() <= 0) isWheelieStarted = true;
        if (!isWheelieStarted) isTouchedOnce = true;
    }
}

void GameWorld::touchMoved(Vec2 /*point*/) {}

void GameWorld::touchEnded(Vec2 /*point*/)
{
    recordTouch(false);
    isTouching = false;
    isTouchedOnce = true;
    // A release before the wheelie also resets the rate, so what was built up while the front
    // wheel stayed down is lost.
    if (!isWheelieStarted) {
        angularVelocity = car->getDef().touchStartRate;
        if (contactListener->getRightWheelContact() <= 0) isWheelieStarted = true;
    }
    engine::logDebug("GameWorld", "velocity %f", angularVelocity);
}

// Road stream: laying and choosing road pieces, and rocks.

engine::LayerColor* GameWorld::makeFill(RoadSprite* piece)
{
    if (isRide) return nullptr;  // only drawn; a ride is never shown
    const engine::Rect box = piece->getBoundingBox();
    auto* fill = engine::LayerColor::create(kEarth, box.size.width, kFillHeight);
    fill->setPosition(box.getMinX() - 0.5f, box.getMinY() - kFillDrop);
    addChild(fill, kFillZ, kTagFill);
    return fill;
}

void GameWorld::addFill(RoadSprite* piece)
{
    fills.push_back(makeFill(piece));
}

// Joins a piece to the world and the stream. The caller sets the position beforehand and calls
// addFill afterwards, which keeps roads and fills the same length.
void GameWorld::layPiece(RoadSprite* piece, Vec2 s, Vec2 e)
{
    piece->setStartPos(s);
    piece->setEndPos(e);
    addChild(piece, kTagRoad, kTagRoad);
    piece->setWorld(world);
    piece->createBody();
    roads.push_back(piece);
}

// Lays the three pieces the run starts with: piece 1, then two drawn from the easy ids 1 to 10.
void GameWorld::loadMap()
{
    Vec2 s;
    Vec2 e;
    for (int i = 0; i < kFirstPieces; ++i) {
        const int id = i == 0 ? 1 : RandomHelper::getRandInt(1, 10);
        RoadSprite* piece = makePiece(id);
        const RoadSurface& surface = roadSurface(id);
        if (i == 0) {
            s = surface.start;
            e = surface.end;
            piece->setPosition(0.0f, kRideHeight * kRoadHeightRatio);
            e.y += kRideHeight * kRoadHeightRatio;
        } else {
            // Joined as the stream joins, but the ends' x count whole widths from the first piece's.
            const PieceJoin join = joinAfter(roads.back()->getEndPos(), surface);
            piece->setPosition(join.position);
            // Taken off once per join, so the third piece's end lies two widths less two overlaps
            // beyond the first's. The start x has no such correction.
            e.x -= kPieceOverlap;
            s.y = join.start.y;
            e.y = join.end.y;
        }
        layPiece(piece, s, e);
        s.x += kPieceWidth;
        e.x += kPieceWidth;
        addFill(piece);
    }
}

// Lays at most one piece per update, once the last one is less than 480 points ahead. Its draws
// run in a fixed order, piece, rock chance, rock place, and a replay depends on that order.
void GameWorld::updateRoad()
{
    RoadSprite* last = roads.back();
    const Vec2 lastEnd = last->getEndPos();
    if (last->getPositionX() - car->getPositionX() >= kRideWidth * kLayAheadViews) return;

    const int forced = replay.rules.piece;
    const int id = forced != 0 ? forced : getRandomRoad();
    RoadSprite* piece = makePiece(id);
    const PieceJoin join = joinAfter(lastEnd, roadSurface(id));
    piece->setPosition(join.position);
    layPiece(piece, join.start, join.end);
    addFill(piece);

    // The rock chance stands first so that its draw is made even with rocks switched off.
    if (isSetItemInRoad(id) && replay.rules.rocks) {
        ItemSprite* rock = ItemSprite::createItem();
        if (!rock) return;
        const engine::Rect box = piece->getBoundingBox();
        rock->setPosition(RandomHelper::getRandomFloat(box.getMinX(), box.getMaxX()),
                          box.getMaxY() + rock->getBoundingBox().size.height);
        rock->setWorld(world);
        rock->createBody();
        addChild(rock, kTagRock, kTagRock);
        items.push_back(rock);
    }
}

// The first band whose limit is not below the distance decides. At 120 m, r up to 30 gives an easy
// piece; otherwise a second draw from 1 to 70 gives a normal one up to 40, which makes 30% easy,
// 40% normal and 30% hard. Up to 50 m the single draw is always within 100, so no hard piece
// comes.
int GameWorld::getRandomRoad()
{
    struct Band {
        long long upTo;   // metres, inclusive
        int easyBelow;    // easy when r <= this
        int secondDraw;   // 0: the normal/hard choice uses r itself
        int normalBelow;  // normal when the deciding draw <= this
    };
    // By distance: easy pieces early, more hard pieces later.
    static constexpr Band kBands[] = {
        {50, 70, 0, 100}, {100, 40, 60, 50}, {150, 30, 70, 40}, {200, 20, 80, 50}, {300, 20, 80, 30},
    };
    const long long m = currentScore();
    const int r = RandomHelper::getRandInt(1, 100);
    for (const Band& band : kBands) {
        if (m > band.upTo) continue;
        if (r <= band.easyBelow) return getEasyGroup();
        const int q = band.secondDraw ? RandomHelper::getRandInt(1, band.secondDraw) : r;
        return q <= band.normalBelow ? getNormalGroup() : getHardGroup();
    }
    // Past 300 m there are no easy pieces: 30% normal and 70% hard, from the first draw alone.
    return r <= 30 ? getNormalGroup() : getHardGroup();
}

int GameWorld::getEasyGroup()
{
    return RandomHelper::getRandInt(1, 10);
}
int GameWorld::getNormalGroup()
{
    return RandomHelper::getRandInt(11, 20);
}
int GameWorld::getHardGroup()
{
    return RandomHelper::getRandInt(21, 30);
}

// Draws before looking at the distance, so each call uses exactly one number. Below 251 m the
// chance is 0 and r is at least 1, so the answer is false; from there on r from 1 to 10 gives a
// rock.
bool GameWorld::isSetItemInRoad(int /*id*/)
{
    const long long m = currentScore();
    const int r = RandomHelper::getRandInt(1, 100);
    itemChance = m >= kRockFromMetres ? kRockChancePercent : 0.0f;
    return static_cast<float>(r) <= itemChance;
}
