/*
 * Simulates one ride frame by frame: Box2D moves the bodies, and the rules around it decide
 * control, crashes, road and score. The constructor lays three road pieces, places the car on the
 * first and attaches the contact listener; after that step() drives everything. Each step judges
 * crashes from the contact counts and angles left by the previous one, applies the touch state,
 * advances physics, copies body positions into the nodes, and only then extends the road and tests
 * rocks. Bodies point back at their nodes, so a node has to outlive its body. After a crash the
 * car's bodies are gone and step() does nothing.
 */
#include "RideModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ridesim {

namespace {

constexpr float kPointsPerMeter = 32.0f;
constexpr float kDegPerRad = 57.29578f;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kViewWidth = 320.0f;   // portrait design size, points
constexpr float kViewHeight = 480.0f;
constexpr float kPieceWidth = 640.0f;
constexpr float kPieceHeight = 100.0f;  // the road picture: 200 px at 2x

constexpr int kTagCar = 5, kTagRearWheel = 6, kTagFrontWheel = 7, kTagRoad = 9, kTagRock = 11;

constexpr float kGasSpeed = 30.0f;           // rad/s, rear wheel while driving
constexpr float kReleaseDamping = 6.5f;
constexpr float kWheelRadius = 0.4296875f;   // m, 13.75 points
constexpr float kWheelDensity = 10.0f;
constexpr float kWheelFriction = 0.85f;
constexpr float kRearGravityScale = 5.0f;
constexpr float kSuspensionHz = 10.0f;
constexpr float kSuspensionDamping = 0.7f;
constexpr float kMotorMaxTorque = 3.0f;
constexpr float kControlStep = 0.1f;         // rad/s per frame
constexpr float kStartVelocity = 1.2f;       // rad/s at each touch before the wheelie
constexpr float kReleaseFloor = -2.0f;
constexpr float kReleaseLimitDeg = -60.0f;
constexpr float kTipLimitDeg = -89.0f;
constexpr float kRockRadius = 0.34375f;      // m, 11 points
const b2Vec2 kRockThrow(15.0f, 25.0f);       // m/s on the rear wheel

// Sprite sizes that the bounding-box rock hit depends on (points, before rotation).
constexpr float kWheelPictureSize = 27.5f;   // 55 px wheel picture
constexpr float kRockPictureSize = 22.0f;    // 88 px rock picture at scale 0.5

// The pointer is cast straight back to Node, so what is stored must be a Node address; that is why
// roads and rocks are cast to Node before being stored. A body without user data gives null.
Node* nodeOf(b2Body* body) {
    return reinterpret_cast<Node*>(body->GetUserData().pointer);
}

int tagOf(b2Fixture* f) {
    const Node* n = nodeOf(f->GetBody());
    return n ? n->tag : -1;
}

// Box2D gives no promise about which fixture of a contact is A, so both orders are tried.
bool isPair(int a, int b, int x, int y) { return (a == x && b == y) || (a == y && b == x); }

struct Box {
    float minX, minY, maxX, maxY;
    bool intersects(const Box& o) const {
        // Boxes that only share an edge count as intersecting.
        return !(maxX < o.minX || o.maxX < minX || maxY < o.minY || o.maxY < minY);
    }
};

// Bounding box of a square sprite of the given side, centred on the node and rotated with it.
Box spriteBox(const Node& n, float side) {
    float r = n.rotation / kDegPerRad;
    // A turned square needs a wider upright box: side 22 has a half width of 11 at 0 degrees and
    // about 15.6 at 45 degrees.
    float half = 0.5f * side * (std::fabs(std::cos(r)) + std::fabs(std::sin(r)));
    return {n.x - half, n.y - half, n.x + half, n.y + half};
}

}  // namespace

const char* crashName(CrashReason reason) {
    switch (reason) {
        case CrashReason::FrontWheelDown: return "front wheel down";
        case CrashReason::TippedOver: return "tipped over";
        case CrashReason::FrameOnRoad: return "frame on road";
        case CrashReason::None: break;
    }
    // A run that ended without a crash is reported as having used up its frames.
    return "frame limit";
}

void ContactCounter::BeginContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // Recorded before the tag test, so pairs with an untagged body are listed too and EndContact
    // can remove them the same way.
    contacts.emplace_back(a, b);
    int ta = tagOf(a), tb = tagOf(b);
    if (ta < 0 || tb < 0) return;
    // Counts fixture pairs, not bodies: a wheel across two road fixtures adds 2, so the ground
    // test is a count above zero, not equal to one.
    if (isPair(ta, tb, kTagRearWheel, kTagRoad)) ++rear;
    if (isPair(ta, tb, kTagFrontWheel, kTagRoad)) ++front;
}

void ContactCounter::EndContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    auto it = std::find(contacts.begin(), contacts.end(), std::make_pair(a, b));
    if (it != contacts.end()) contacts.erase(it);
    // Destroying a body also ends its touching contacts and comes through here, so the nodes of
    // both bodies must still exist at that moment.
    int ta = tagOf(a), tb = tagOf(b);
    if (ta < 0 || tb < 0) return;
    if (isPair(ta, tb, kTagRearWheel, kTagRoad)) --rear;
    if (isPair(ta, tb, kTagFrontWheel, kTagRoad)) --front;
}

// The order matters: createCar() takes its height from the first road piece, so the map comes
// first. The float generator gets a different seed derived from the same number (seed 1 gives
// 2654435762, with wrapping arithmetic), so one seed fixes both sequences.
RideModel::RideModel(const ShapeLibrary& shapes, const RideOptions& options)
    : shapes_(shapes), options_(options), world_(b2Vec2(0.0f, -10.0f)),
      intRng_(options.seed), floatRng_(options.seed * 2654435761u + 1u) {
    car_.tag = kTagCar;
    rearWheel_.tag = kTagRearWheel;
    frontWheel_.tag = kTagFrontWheel;
    loadMap();
    createCar(roads_.front()->y + kPieceHeight);
    initStartPoint();
    world_.SetContactListener(&listener_);
}

// Members are destroyed in reverse order of declaration, so the listener, roads and rocks are gone
// before world_ is.
RideModel::~RideModel() {
    // Bodies go with the world; the listener must not hear about them any more.
    world_.SetContactListener(nullptr);
}

// Both ends are included, and hi must not be below lo. For 1 to 10 the draw modulo 10 is shifted
// up by 1.
int RideModel::randInt(int lo, int hi) {
    return lo + static_cast<int>(intRng_() % static_cast<uint32_t>(hi - lo + 1));
}

float RideModel::randFloat(float lo, float hi) {
    double r = static_cast<double>(floatRng_() >> 1);  // [0, 2^31)
    // Scales 31 random bits to the range: with a width of 640, a draw of 2^30 lands 320 above lo.
    return static_cast<float>(lo + r / (2147483648.0 / (hi - lo)));
}

// Finds the highest outline point on the left edge (x 0) and on the right edge (x 1280), in shape
// units of half a point. The comparison is exact, so a shape must have vertices precisely on those
// edges; otherwise the result stays at zero.
void RideModel::surfacePoints(int id, b2Vec2& s, b2Vec2& e) const {
    const ShapeBody* body = shapes_.find("main_road_" + std::to_string(id));
    s.Set(0, 0);
    e.Set(0, 0);
    for (const auto& poly : body->fixtures.front().polygons) {
        for (const b2Vec2& p : poly) {
            if (p.x == 0.0f && s.y <= p.y) s = p;
            if (p.x == 1280.0f && e.y <= p.y) e = p;
        }
    }
}

std::unique_ptr<Road> RideModel::makeRoad(int id, float x, float y) {
    auto road = std::make_unique<Road>();
    road->tag = kTagRoad;
    road->id = id;
    road->x = x;
    road->y = y;
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(x / kPointsPerMeter, y / kPointsPerMeter);
    // The road lives on the heap behind a unique_ptr, so this address stays good when roads_ grows
    // or shifts.
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Node*>(road.get()));
    road->body = world_.CreateBody(&def);
    const std::string name = "main_road_" + std::to_string(id);
    shapes_.addFixturesToBody(road->body, name);
    // The surface is every polygon point above the bottom edge.
    for (const auto& poly : shapes_.find(name)->fixtures.front().polygons)
        for (const b2Vec2& p : poly)
            if (p.y > 0.0f) road->surface.emplace_back(x + 0.5f * p.x, y + 0.5f * p.y);
    // surfaceAt() does a binary search over these points and needs them in order of x.
    std::sort(road->surface.begin(), road->surface.end(),
              [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    joins_.emplace_back(x, id);
    return road;
}

// Lays the first piece at x 0, y 144 and two more to its right, each raised or lowered so its left
// surface meets the previous right end. S and E carry their x from one turn to the next.
void RideModel::loadMap() {
    b2Vec2 S(0, 0), E(0, 0);
    for (int i = 0; i < 3; ++i) {
        int id = 1;
        if (i > 0) {
            // Drawn even when a forced id replaces it, so this function uses two integer draws
            // either way.
            id = randInt(1, 10);
            if (!options_.forcedPieces.empty())
                id = forcedNext_ < options_.forcedPieces.size() ? options_.forcedPieces[forcedNext_++] : 1;
        }
        b2Vec2 s, e;
        surfacePoints(id, s, e);
        float px = 0.0f, py = 0.0f;
        if (i == 0) {
            S = 0.5f * s;
            E = 0.5f * e;
            py = kViewHeight * 0.3f;
            E.y += kViewHeight * 0.3f;
        } else {
            const b2Vec2 last = roads_.back()->endPos;
            S.y = s.y * 0.5f;
            E.y = e.y * 0.5f;
            // If the last piece ends at 244 and this one starts at 110 in its own frame, the piece
            // is placed at y 134.
            float dy = last.y - S.y;
            // Each piece overlaps the one before by a point, so no gap opens at the join. The left
            // edges come out at 0, 639 and 1278.
            px = last.x - 1.0f;
            py = dy;
            E.x -= 1.0f;
            E.y += dy;
            S.y += dy;
        }
        auto road = makeRoad(id, px, py);
        road->startPos = S;
        road->endPos = E;
        roads_.push_back(std::move(road));
        S.x += 640.0f;
        E.x += 640.0f;
    }
}

void RideModel::initStartPoint() {
    b2BodyDef blockDef;
    // The block sits behind the car, from about -148 to -52 points. It has no user data, so
    // touching it counts neither as road contact nor as a crash.
    blockDef.position.Set(-3.125f, (roads_.front()->y + kPieceHeight + 30.0f) / kPointsPerMeter);
    startBlock_ = world_.CreateBody(&blockDef);
    b2PolygonShape box;
    box.SetAsBox(1.5f, 1.0f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1.0f;
    fd.friction = 0.9f;
    startBlock_->CreateFixture(&fd);

    // Road under and behind the starting position, from -319.5 to 320.5 points. It is kept outside
    // roads_, so the stream never removes it.
    startRoad_ = makeRoad(1, -319.5f, kViewHeight * 0.3f);
    joins_.erase(joins_.end() - 1);  // not part of the stream
}

void RideModel::createCar(float bottom) {
    // With the first piece at y 144, bottom is 244, the car's centre is at 218.5 and the wheels'
    // centres are at 188.5.
    car_.x = 0.0f;
    car_.y = bottom - 50.0f + 24.5f;

    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(car_.x / kPointsPerMeter, car_.y / kPointsPerMeter);
    def.userData.pointer = reinterpret_cast<uintptr_t>(&car_);
    carBody_ = world_.CreateBody(&def);
    car_.body = carBody_;
    shapes_.addFixturesToBody(carBody_, "main_player_1");

    rearWheel_.x = car_.x - 20.0f;
    frontWheel_.x = car_.x + 22.0f;
    rearWheel_.y = frontWheel_.y = car_.y - 30.0f;
    for (Node* wheel : {&rearWheel_, &frontWheel_}) {
        b2BodyDef wd;
        wd.type = b2_dynamicBody;
        wd.position.Set(wheel->x / kPointsPerMeter, wheel->y / kPointsPerMeter);
        wd.userData.pointer = reinterpret_cast<uintptr_t>(wheel);
        wheel->body = world_.CreateBody(&wd);
        b2CircleShape circle;
        circle.m_radius = kWheelRadius;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = kWheelDensity;
        fd.friction = kWheelFriction;
        fd.restitution = 0.0f;
        wheel->body->CreateFixture(&fd);
    }
    // The rear wheel is pulled down five times as hard as the other bodies, which presses it onto
    // the road.
    rearWheel_.body->SetGravityScale(kRearGravityScale);

    for (Node* wheel : {&rearWheel_, &frontWheel_}) {
        b2WheelJointDef jd;
        jd.Initialize(carBody_, wheel->body, wheel->body->GetPosition(), b2Vec2(0.0f, 1.0f));
        // With a target speed of 0 the motor resists wheel spin relative to the frame, up to its
        // torque limit. Drive comes from gas() setting the wheel's spin directly.
        jd.enableMotor = true;
        jd.maxMotorTorque = kMotorMaxTorque;
        jd.motorSpeed = 0.0f;
        // Both bodies have their fixtures (and so their masses) by now, or the spring is 0.
        b2LinearStiffness(jd.stiffness, jd.damping, kSuspensionHz, kSuspensionDamping, jd.bodyA, jd.bodyB);
        world_.CreateJoint(&jd);
    }
}

// Until the wheelie has started, each touch resets the turning rate to its start value. If the
// front wheel is already up, the wheelie starts at once; otherwise touchedOnce_ lets step() start
// it when the wheel lifts. During a wheelie the rate carries on from where it was.
void RideModel::touchBegan() {
    touching_ = true;
    if (!wheelieStarted_) {
        angularVelocity_ = kStartVelocity;
        if (listener_.front <= 0) wheelieStarted_ = true;
        if (!wheelieStarted_) touchedOnce_ = true;
    }
}

void RideModel::touchEnded() {
    touching_ = false;
    touchedOnce_ = true;
    if (!wheelieStarted_) {
        angularVelocity_ = kStartVelocity;
        if (listener_.front <= 0) wheelieStarted_ = true;
    }
}

void RideModel::gas() {
    // Damping is cleared only on the change from release to gas, undoing what unTouch() set.
    if (!isGas_) {
        rearWheel_.body->SetAngularDamping(0.0f);
        frontWheel_.body->SetAngularDamping(0.0f);
    }
    isGas_ = true;
    isReleased_ = false;
    // Negative spin is clockwise, which rolls the bike towards larger x. At 30 rad/s the rim moves
    // at about 12.9 m/s.
    if (!dead_) rearWheel_.body->SetAngularVelocity(-kGasSpeed);
}

void RideModel::unTouch() {
    isGas_ = false;
    // Damping is applied once per release. If the car then stops or rolls back, it is set to zero
    // below and stays so until gas() resets isReleased_.
    if (!isReleased_) {
        rearWheel_.body->SetAngularDamping(kReleaseDamping);
        frontWheel_.body->SetAngularDamping(kReleaseDamping);
    }
    if (carBody_->GetLinearVelocity().x <= 0.0f) {
        rearWheel_.body->SetAngularDamping(0.0f);
        frontWheel_.body->SetAngularDamping(0.0f);
    }
    isReleased_ = true;
}

void RideModel::crash(CrashReason reason) {
    dead_ = true;
    reason_ = reason;
    crashX_ = car_.x;
    // Destroying the frame also destroys the wheel joints attached to it, so they need no separate
    // call. The nodes survive and keep their last positions.
    world_.DestroyBody(carBody_);
    world_.DestroyBody(rearWheel_.body);
    world_.DestroyBody(frontWheel_.body);
    carBody_ = rearWheel_.body = frontWheel_.body = car_.body = nullptr;
}

void RideModel::syncNodes() {
    for (b2Body* b = world_.GetBodyList(); b; b = b->GetNext()) {
        Node* n = nodeOf(b);
        if (!n) continue;
        n->x = b->GetPosition().x * kPointsPerMeter;
        n->y = b->GetPosition().y * kPointsPerMeter;
        // Box2D angles are counterclockwise radians, nodes use clockwise degrees. Raising the
        // front wheel therefore makes rotation negative: 0.5 rad becomes about -28.6.
        n->rotation = -(b->GetAngle() * kDegPerRad);
    }
}

bool RideModel::frameOnRoad() const {
    for (const auto& [a, b] : listener_.contacts) {
        if (isPair(tagOf(a), tagOf(b), kTagCar, kTagRoad)) return true;
    }
    return false;
}

void RideModel::step() {
    if (dead_) return;  // the game keeps stepping a dead world; nothing of the run changes
    ++frame_;
    // These counts come from the previous physics step, and so does car_.rotation. Callbacks
    // inside world_.Step() change the listener, hence the copies.
    const int R = listener_.front;
    const int L = listener_.rear;

    // Comes before the crash tests, but cannot cause one in the same frame: it needs the front
    // wheel up, and that crash needs it down.
    if (touchedOnce_ && !wheelieStarted_ && R <= 0) wheelieStarted_ = true;

    // Leaning back past 89 degrees ends the run only while the rear wheel touches the road; in the
    // air the ride goes on.
    if (car_.rotation < kTipLimitDeg && L > 0) {
        crash(CrashReason::TippedOver);
        return;
    }
    if (wheelieStarted_ && R > 0) {
        crash(CrashReason::FrontWheelDown);
        return;
    }

    if (touching_) {
        // The rate keeps growing while the touch is held: from 1.2 the first frame gives 1.3, and
        // 60 frames add 6 rad/s.
        angularVelocity_ += kControlStep;
        gas();
        carBody_->SetAngularVelocity(angularVelocity_);
    } else {
        // With the front wheel on the road the frame is left to the physics. In the air the rate
        // falls by 0.1 a frame to about -2, bringing the nose down; at 60 degrees or more of
        // backward lean it is held instead.
        if (R <= 0) {
            if (car_.rotation > kReleaseLimitDeg && angularVelocity_ > kReleaseFloor)
                angularVelocity_ -= kControlStep;
            carBody_->SetAngularVelocity(angularVelocity_);
        }
        unTouch();
    }

    world_.Step(kStep, 8, 1);
    // What follows reads node positions, so they have to be refreshed first.
    syncNodes();

    updateRoad();
    // updateRoad() adds at most one piece per call, so dropping one keeps the count at three. The
    // body goes before its node because ending its contacts reads the node's tag.
    if (roads_.size() > 3) {
        world_.DestroyBody(roads_.front()->body);
        roads_.erase(roads_.begin());
    }

    // Tested after physics, so a frame contact made in this step ends the run at once, before
    // score or rocks are updated.
    if (frameOnRoad()) {
        crash(CrashReason::FrameOnRoad);
        return;
    }
    updateScore();
    checkItem();
}

int RideModel::randomRoad() {
    if (!options_.forcedPieces.empty())
        return forcedNext_ < options_.forcedPieces.size() ? options_.forcedPieces[forcedNext_++] : 1;
    const int64_t m = score_;
    const int r = randInt(1, 100);
    enum { Easy, Normal, Hard } group;
    // Each qMax is 100 minus easyMax, which makes normalMax the overall percentage of Normal. With
    // (40, 60, 50) the odds are 40% Easy, 60% times 50/60 = 50% Normal, and 10% Hard. The second
    // number is drawn only when the first did not give Easy.
    auto pick = [&](int easyMax, int qMax, int normalMax) {
        if (r <= easyMax) return Easy;
        return randInt(1, qMax) <= normalMax ? Normal : Hard;
    };
    // Up to a score of 50 no Hard piece can come; above 300 no Easy one can.
    if (m <= 50) group = r <= 70 ? Easy : Normal;
    else if (m <= 100) group = pick(40, 60, 50);
    else if (m <= 150) group = pick(30, 70, 40);
    else if (m <= 200) group = pick(20, 80, 50);
    else if (m <= 300) group = pick(20, 80, 30);
    else group = r <= 30 ? Normal : Hard;
    switch (group) {
        case Easy: return randInt(1, 10);
        case Normal: return randInt(11, 20);
        case Hard: break;
    }
    return randInt(21, 30);
}

bool RideModel::rockOnNewPiece() {
    const int r = randInt(1, 100);
    // The draw above happens at any score, so reaching 251 changes the outcome but not the number
    // of draws. From there on r of 1 to 10 places a rock, a 10% chance.
    const float chance = score_ >= 251 ? 10.0f : 0.0f;
    return static_cast<float>(r) <= chance;
}

void RideModel::updateRoad() {
    const Road& last = *roads_.back();
    // A piece is added once the car is less than 480 points from the left edge of the last one.
    // With that edge at 1278, the next piece is laid when the car passes 798.
    if (last.x - car_.x >= kViewWidth * 1.5f) return;
    const b2Vec2 B = last.endPos;
    const int id = randomRoad();
    b2Vec2 s, e;
    surfacePoints(id, s, e);
    b2Vec2 S(0, s.y * 0.5f), E(0, e.y * 0.5f);
    const float dy = B.y - S.y;
    auto road = makeRoad(id, B.x - 1.0f, dy);
    S.x = B.x - 0.5f;
    // The end is recorded half a point short of the piece's right edge, and the next piece starts
    // one point before it, so pieces laid from here overlap the next by 1.5 points.
    E.x = S.x + 640.0f - 1.0f;
    E.y += dy;
    S.y += dy;
    road->startPos = S;
    road->endPos = E;
    roads_.push_back(std::move(road));
    // rockOnNewPiece() is called first on purpose of order: its integer draw is used up even with
    // rocks off, so the option does not alter the later pieces.
    if (rockOnNewPiece() && options_.rocks) addRock(*roads_.back());
}

void RideModel::addRock(const Road& piece) {
    auto rock = std::make_unique<Rock>();
    rock->tag = kTagRock;
    rock->x = randFloat(piece.x, piece.x + kPieceWidth);
    // Starts above the piece's 100 point height and falls onto the road as a dynamic body.
    rock->y = piece.y + kPieceHeight + kRockPictureSize;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(rock->x / kPointsPerMeter, rock->y / kPointsPerMeter);
    def.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<Node*>(rock.get()));
    rock->body = world_.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = kRockRadius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.friction = 1.0f;
    fd.restitution = 0.0f;
    fd.density = 0.0f;
    rock->body->CreateFixture(&fd);
    // Density 0 means "Box2D's default mass": 1 kg and no rotational inertia in the Box2D the
    // rule was written for. Box2D 2.4 leaves such a body massless and asleep in the air, so
    // give it that mass explicitly.
    b2MassData md;
    md.mass = 1.0f;
    md.center.SetZero();
    md.I = 0.0f;
    rock->body->SetMassData(&md);
    rocks_.push_back(std::move(rock));
    ++rocksLaid_;
}

void RideModel::updateScore() {
    // One unit of score is 80 points, unlike the 32 points of a physics metre. The position is cut
    // to a whole number first: 399.9 becomes 399, then 4.98, then 4. Results below zero leave the
    // score as it was.
    const int64_t metres = static_cast<int64_t>(static_cast<float>(static_cast<int64_t>(car_.x)) / 80.0f);
    if (metres >= 0) score_ = metres;
}

// A hit is decided by overlapping picture boxes, not by physics contacts, so a wheel can hit a
// rock before or without touching its circle.
void RideModel::checkItem() {
    const Box front = spriteBox(frontWheel_, kWheelPictureSize);
    const Box rear = spriteBox(rearWheel_, kWheelPictureSize);
    for (auto it = rocks_.begin(); it != rocks_.end(); ++it) {
        const Box box = spriteBox(**it, kRockPictureSize);
        if (!box.intersects(front) && !box.intersects(rear)) continue;
        // Replaces the wheel's velocity rather than adding to it; the frame is dragged along
        // through the joint.
        rearWheel_.body->SetLinearVelocity(kRockThrow);
        rockHits_.push_back({frame_, (*it)->x});
        world_.DestroyBody((*it)->body);
        rocks_.erase(it);
        // Erasing invalidates the iterator, so the search ends here and at most one rock is hit
        // per frame.
        return;
    }
}

float RideModel::surfaceAt(float x) const {
    // Where pieces overlap the higher surface wins, and negative infinity remains when no piece
    // covers x.
    float best = -std::numeric_limits<float>::infinity();
    auto consider = [&](const Road& r) {
        const auto& s = r.surface;
        if (s.empty() || x < s.front().x || x > s.back().x) return;
        auto hi = std::lower_bound(s.begin(), s.end(), x, [](const b2Vec2& p, float v) { return p.x < v; });
        // Happens only when x is exactly the leftmost point, which has no left neighbour to
        // interpolate from.
        if (hi == s.begin()) {
            best = std::max(best, hi->y);
            return;
        }
        auto lo = hi - 1;
        // Linear between the two neighbours: for (0, 100) and (10, 120), x 4 gives 108.
        float t = hi->x == lo->x ? 1.0f : (x - lo->x) / (hi->x - lo->x);
        best = std::max(best, lo->y + t * (hi->y - lo->y));
    };
    consider(*startRoad_);
    for (const auto& r : roads_) consider(*r);
    return best;
}

RideView RideModel::view() const {
    RideView v;
    v.frame = frame_;
    // After a crash the bodies are null, so only the frame number is filled in and the rest keeps
    // its defaults.
    if (dead_) return v;
    // Flipped so that leaning back is positive, matching the sign of the body's turning rate
    // below.
    v.angleDeg = -car_.rotation;
    v.rateDegPerSec = carBody_->GetAngularVelocity() * kDegPerRad;
    v.speed = carBody_->GetLinearVelocity().x;
    v.frontOnGround = listener_.front > 0;
    v.rearOnGround = listener_.rear > 0;
    const float rx = rearWheel_.x;
    const float base = surfaceAt(rx);
    for (int i = 0; i < RideView::kAheadCount; ++i) {
        float h = surfaceAt(rx + RideView::kAheadStepPt * static_cast<float>(i));
        // Heights are relative to the road under the rear wheel. Where either one has no road the
        // entry is 0, the same as level ground.
        v.aheadPt[i] = std::isfinite(h) && std::isfinite(base) ? h - base : 0.0f;
    }
    float nearest = -1.0f;
    for (const auto& rock : rocks_) {
        float d = rock->x - rx;
        // Rocks up to 8 points behind the rear wheel's centre still count, reported as distance 0.
        // With rocks at -5 and 120 the result is 0; with none in range it stays -1.
        if (d >= -8.0f && d < 400.0f && (nearest < 0.0f || d < nearest)) nearest = std::max(d, 0.0f);
    }
    v.rockAheadPt = nearest;
    return v;
}

}  // namespace ridesim
