// The road stream: where each piece is laid against the one before, that the road bodies really
// continue one another, when a piece is laid, which group is chosen at which distance, and rocks.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "Game/Object/GB2ShapeCache-x.h"
#include "Game/Object/ItemSprite.h"
#include "Game/RideViewBuilder.h"
#include "RideFixture.h"
#include "Utils/PrivateUserDefault.h"
#include "engine/assets/PlistReader.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Ref.h"

namespace {

// Builds play scenes or bare worlds, makes the stream lay pieces by moving the bicycle along, and
// measures the resulting road bodies with ray casts. Positions that the stream reports are thus
// checked against the surface the wheels would meet. RoadStreamTest uses the real shapes and sets
// the score to steer which pieces and rocks come. The last test swaps in made-up shapes with known
// edge heights, so that each piece's height can be worked out by hand. Random choices are seeded
// before a world is made, because making it already draws pieces.
constexpr float kViewHeight = 480.0f;
// Works out at 144 points.
constexpr float kFirstPieceY = kViewHeight * 0.3f;
constexpr float kJoinTolerance = 0.01f;  // points

/// Height in points of the top of a piece's road body at world x, found by a ray cast from above;
/// -inf where the body has no fixture.
float surfaceAt(const RoadSprite* piece, float x)
{
    // The ray starts 10 points above the piece's box and ends 10 below it, so it begins outside
    // the shapes; Box2D reports no hit for a ray that starts inside a polygon.
    const float top = piece->getBoundingBox().getMaxY() + 10.0f;
    const float bottom = piece->getBoundingBox().getMinY() - 10.0f;
    b2RayCastInput ray;
    ray.p1 = toMetres(engine::Vec2(x, top));
    ray.p2 = toMetres(engine::Vec2(x, bottom));
    ray.maxFraction = 1.0f;
    float best = -std::numeric_limits<float>::infinity();
    for (const b2Fixture* f = piece->getRoadBody()->GetFixtureList(); f; f = f->GetNext()) {
        b2RayCastOutput hit;
        // Fixtures may overlap, so the highest hit wins. The fraction runs from 0 at the top to 1
        // at the bottom and has no unit, so the result is in points at once: top 200, bottom 100
        // and fraction 0.25 give 175.
        if (f->RayCast(&hit, ray, 0)) best = std::max(best, top + hit.fraction * (bottom - top));
    }
    return best;
}

class RoadStreamTest : public RideFixture {
protected:
    /// Lays one piece through the stream's own rule: the bicycle is moved up to the last piece.
    RoadSprite* layOne()
    {
        // This makes the distance to the last piece zero, well inside the laying range, so one
        // updateRoad call must add a piece. Only the node's position is set here; the physics
        // bodies are not touched.
        car()->setPositionX(world_->getRoads().back()->getPositionX());
        const std::size_t before = world_->getRoads().size();
        world_->updateRoad();
        EXPECT_EQ(world_->getRoads().size(), before + 1);
        return world_->getRoads().back();
    }

    /// `next` was laid after `previous`: it starts one point before the other's end, and its road body
    /// continues the other's surface at the join.
    static void expectJoined(const RoadSprite* previous, const RoadSprite* next)
    {
        SCOPED_TRACE(testing::Message() << "piece " << next->getID() << " after piece " << previous->getID());
        const engine::Vec2 end = previous->getEndPos();
        // The one-point overlap leaves a strip that belongs to both pieces, and the join is
        // measured in its middle.
        EXPECT_FLOAT_EQ(next->getPositionX(), end.x - 1.0f);
        EXPECT_FLOAT_EQ(next->getStartPos().y, end.y);
        const float join = next->getPositionX() + 0.5f;  // inside both pieces
        EXPECT_NEAR(surfaceAt(next, join), surfaceAt(previous, join), kJoinTolerance);
        EXPECT_NEAR(surfaceAt(previous, join), end.y, kJoinTolerance) << "endPos is the surface's end";
        // Measured a quarter point inside the end so that the ray does not run along the body's
        // edge. With a tolerance of 0.01 this also demands an almost level end, with a slope of at
        // most about 0.04.
        EXPECT_NEAR(surfaceAt(next, next->getEndPos().x - 0.25f), next->getEndPos().y, kJoinTolerance);
    }

    /// Share of each group among `draws` choices at `metres`.
    struct Shares {
        double easy = 0, normal = 0, hard = 0;
    };
    // Leaves the scene's score at `metres`. Ids 1 to 10 count as easy, 11 to 20 as normal and 21
    // to 30 as hard. A group that is never drawn keeps exactly 0, so callers may compare it with
    // == 0.0.
    Shares sharesAt(long long metres, int draws)
    {
        scene_->setScore(metres);
        Shares s;
        for (int i = 0; i < draws; ++i) {
            const int id = world_->getRandomRoad();
            EXPECT_GE(id, 1);
            EXPECT_LE(id, 30);
            (id <= 10 ? s.easy : id <= 20 ? s.normal : s.hard) += 1.0 / draws;
        }
        return s;
    }
};

TEST_F(RoadStreamTest, TheFirstThreePiecesStartWithPieceOneAndContinueOneSurface)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The seed must be set before enterPlay, which creates the world and with it the first
        // three pieces.
        RandomHelper::setSeed(seed);
        enterPlay();
        const auto& roads = world_->getRoads();
        ASSERT_EQ(roads.size(), 3u);
        EXPECT_EQ(roads[0]->getID(), 1);
        EXPECT_EQ(roads[0]->getPosition(), engine::Vec2(0.0f, kFirstPieceY));
        for (int i = 1; i < 3; ++i) {
            // The opening pieces come from the easy group alone, although the stream at 0 metres
            // also draws normal ones.
            EXPECT_GE(roads[i]->getID(), 1);
            EXPECT_LE(roads[i]->getID(), 10);
            EXPECT_FLOAT_EQ(roads[i]->getPositionX(), 639.0f * static_cast<float>(i));
            expectJoined(roads[i - 1], roads[i]);
        }
        // expectJoined checks the far end of the later piece only, so the first piece's own end is
        // checked here.
        EXPECT_NEAR(surfaceAt(roads[0], roads[0]->getEndPos().x - 0.25f), roads[0]->getEndPos().y, kJoinTolerance);
        // The start piece under the start, behind the stream, carries the same surface.
        EXPECT_NEAR(surfaceAt(world_->getStartRoad(), 100.0f), surfaceAt(roads[0], 100.0f), kJoinTolerance);
        // Each road piece has one fill.
        EXPECT_EQ(world_->getFills().size(), 3u);
    }
}

TEST_F(RoadStreamTest, EveryPieceOfTheCatalogueJoinsThePieceBeforeIt)
{
    // The score of 400 used below is in the range where rocks appear; without this they would be
    // laid along with the pieces.
    GameWorld::setDevSwitches({.rocks = false});
    enterPlay();
    std::set<int> seen;
    // Stops as soon as all 30 ids have been seen; 400 is only a limit so that a piece that never
    // comes ends in a failed count and not an endless loop.
    for (int laid = 0; laid < 400 && seen.size() < 30; ++laid) {
        // Above 300 metres no easy piece is drawn, so all ten must turn up among the first 60. The
        // fixture's fixed seed makes that the same on each run; another seed could miss one.
        scene_->setScore(laid < 60 ? 0 : 400);  // easy and normal first, then mostly hard
        const RoadSprite* previous = world_->getRoads().back();
        const RoadSprite* piece = layOne();
        seen.insert(piece->getID());
        expectJoined(previous, piece);
        EXPECT_FLOAT_EQ(piece->getStartPos().x, previous->getEndPos().x - 0.5f);
        // Together with the one-point overlap this sets two pieces laid by the stream 638.5 points
        // apart, where the opening three stand 639 apart.
        EXPECT_FLOAT_EQ(piece->getEndPos().x, piece->getPositionX() + 639.5f);
        // A piece is placed from the end of the one before, so after one failure the rest would
        // mostly repeat it.
        if (HasFailure()) break;
    }
    EXPECT_EQ(seen.size(), 30u);
    EXPECT_EQ(world_->getFills().size(), world_->getRoads().size());
}

TEST_F(RoadStreamTest, APieceIsLaidOnceTheLastIsLessThanOneAndAHalfViewsAhead)
{
    enterPlay();
    const std::size_t before = world_->getRoads().size();
    const float lastX = world_->getRoads().back()->getPositionX();
    // One and a half views are 480 points, and exactly that distance is not yet near enough; 479.5
    // is. The second updateRoad call after it finds the new piece more than 1100 points ahead and
    // must add nothing.
    car()->setPositionX(lastX - 480.0f);
    world_->updateRoad();
    EXPECT_EQ(world_->getRoads().size(), before) << "480 points ahead of a 320-point view: not yet";
    car()->setPositionX(lastX - 479.5f);
    world_->updateRoad();
    world_->updateRoad();
    EXPECT_EQ(world_->getRoads().size(), before + 1) << "one piece, and the new one is far enough ahead";
}

TEST_F(RoadStreamTest, TheGroupOfANewPieceFollowsTheDistance)
{
    enterPlay();
    // The upper bound of each range belongs to it: 50 still uses the first shares and 51 the next.
    // A negative distance is treated like 0.
    const struct {
        long long metres;
        double easy, normal, hard;
    } cases[] = {
        {-3, 0.70, 0.30, 0.00},   {0, 0.70, 0.30, 0.00},   {50, 0.70, 0.30, 0.00},  {51, 0.40, 0.50, 0.10},
        {100, 0.40, 0.50, 0.10},  {101, 0.30, 0.40, 0.30}, {150, 0.30, 0.40, 0.30}, {151, 0.20, 0.50, 0.30},
        {200, 0.20, 0.50, 0.30},  {201, 0.20, 0.30, 0.50}, {300, 0.20, 0.30, 0.50}, {301, 0.00, 0.30, 0.70},
        {5000, 0.00, 0.30, 0.70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m");
        // With 6000 draws the standard deviation of a share is at most about 0.0065, so the
        // tolerance of 0.03 is more than four times that.
        const Shares s = sharesAt(c.metres, 6000);
        EXPECT_NEAR(s.easy, c.easy, 0.03);
        EXPECT_NEAR(s.normal, c.normal, 0.03);
        EXPECT_NEAR(s.hard, c.hard, 0.03);
        // The tolerance alone would let up to 180 of the 6000 draws be hard, so a share of zero is
        // compared exactly.
        if (c.hard == 0.0) {
            EXPECT_EQ(s.hard, 0.0) << "no hard piece at all";
        }
        if (c.easy == 0.0) {
            EXPECT_EQ(s.easy, 0.0) << "no easy piece at all";
        }
    }
}

TEST_F(RoadStreamTest, RocksComeFrom251MetresAndLandOnTheirPiece)
{
    enterPlay();
    int rocks = 0;
    scene_->setScore(250);
    // The ids run through 1 to 30, so no piece may bring a rock at this distance. The count is
    // still 0 afterwards, which lets the second loop go on adding to it.
    for (int i = 0; i < 2000; ++i) rocks += world_->isSetItemInRoad(i % 30 + 1);
    EXPECT_EQ(rocks, 0);
    EXPECT_EQ(world_->getItemChance(), 0.0f);
    scene_->setScore(251);
    for (int i = 0; i < 2000; ++i) rocks += world_->isSetItemInRoad(i % 30 + 1);
    EXPECT_NEAR(rocks / 2000.0, 0.10, 0.02);
    // The chance is a percentage: 10 here matches the share of 0.10 just measured.
    EXPECT_EQ(world_->getItemChance(), 10.0f);

    // Laid with a piece: above its top somewhere along it, then it falls onto its surface.
    const RoadSprite* piece = nullptr;
    // Stops right after the first rock, so `piece` is the one that carries it. At one in ten, 200
    // pieces without a rock are next to impossible.
    for (int i = 0; i < 200 && world_->getItems().empty(); ++i) piece = layOne();
    ASSERT_EQ(world_->getItems().size(), 1u);
    ItemSprite* rock = world_->getItems().front();
    const engine::Rect box = piece->getBoundingBox();
    EXPECT_GE(rock->getPositionX(), box.getMinX());
    EXPECT_LT(rock->getPositionX(), box.getMaxX());
    EXPECT_FLOAT_EQ(rock->getPositionY(), box.getMaxY() + rock->getBoundingBox().size.height);
    EXPECT_EQ(rock->getTag(), kTagRock);

    // Two seconds of physics are stepped directly, without the scene's own update. The rock is
    // therefore read from its body afterwards, not from its node.
    for (int i = 0; i < 120; ++i) world_->getPhysicsWorld()->Step(1.0f / 60.0f, 8, 1);
    const engine::Vec2 rest = toPoints(rock->getItemBody()->GetPosition());
    // The body's position is expected 11 points above the road. surfaceAt looks only at the
    // piece's own fixtures, so the rock on top does not stop the ray.
    EXPECT_NEAR(rest.y - 11.0f, surfaceAt(piece, rest.x), 1.0f) << "resting on the road at x " << rest.x;
}

TEST_F(RoadStreamTest, APieceMissingFromThePackageStopsTheGameNamingIt)
{
    // In every build type: the default one compiles `assert` out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameWorld::setDevSwitches({.forcedPiece = 12});  // a world takes its rules when it is made
    enterPlay();
    // Taken away after the world was made, so that the next piece laid is the one that finds it
    // missing. EXPECT_DEATH runs layOne in a child process, so this process goes on with its
    // stream unchanged.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrameByName("main_road_12.png");
    EXPECT_DEATH(layOne(), "road piece 12: picture main_road_12.png missing; .*reinstall Rolvena");
    GB2ShapeCache::sharedGB2ShapeCache()->reset();
    // The picture is still missing here too, yet the message names the shape tables, so the shape
    // is looked up before the picture. The brackets are escaped because the text is a regular
    // expression.
    EXPECT_DEATH(layOne(), "road piece 12 \\(main_road_12\\) missing from the shape tables; .*reinstall Rolvena");
    GameWorld::resetDevSwitches();
}

// Made-up pieces, so that the edge heights differ: each starts at its own height, one has no point at
// its left edge, and lower points stand at both edges. They replace the real road shapes.
class RoadSurfacePointsTest : public RideFixture {};

// Piece 1 gives 27 and piece 30 gives 230, so no two pieces with a left point share a height.
// Multiples of 7 have no point there and count as 0.
float leftEdge(int id)
{
    return id % 7 == 0 ? 0.0f : 20.0f + 7.0f * static_cast<float>(id);
}  // file units
float rightEdge(int id)
{
    return 30.0f + 11.0f * static_cast<float>(id % 5);
}

std::string madeUpRoads()
{
    auto point = [](float x, float y) {
        return "<string>{" + std::to_string(x) + "," + std::to_string(y) + "}</string>";
    };
    std::string bodies;
    for (int id = 1; id <= 30; ++id) {
        const float left = leftEdge(id);
        const float right = rightEdge(id);
        // Halfway between the edge heights, so the two main polygons form one straight slope: 27,
        // 34, 41 for piece 1.
        const float middle = (left + right) / 2.0f;
        // For multiples of 7 the shape begins 8 units in. Their left height is 0, so the first
        // polygon's first and last points coincide and it is really a triangle.
        const float leftX = id % 7 == 0 ? 8.0f : 0.0f;
        // A piece is 1280 file units wide, which is 640 points. The third polygon puts a point of
        // height 3 on the right edge, which must lose to the higher one.
        std::string polygons = "<array>" + point(leftX, 0) + point(640, 0) + point(640, middle) + point(leftX, left) +
                               "</array><array>" + point(640, 0) + point(1280, 0) + point(1280, right) +
                               point(640, middle) + "</array><array>" + point(1180, 0) + point(1280, 0) +
                               point(1280, 3) + "</array>";
        // A low point at the left edge, listed last, catches code that takes the last point found
        // and not the highest.
        if (id % 7 != 0) polygons += "<array>" + point(0, 0) + point(100, 0) + point(0, 5) + "</array>";
        bodies += "<key>main_road_" + std::to_string(id) +
                  "</key><dict><key>anchorpoint</key><string>{0,0}</string><key>fixtures</key><array><dict>"
                  "<key>filter_categoryBits</key><integer>1</integer><key>filter_maskBits</key><integer>65535</integer>"
                  "<key>filter_groupIndex</key><integer>0</integer><key>friction</key><real>0.8</real>"
                  "<key>density</key><real>0</real><key>restitution</key><real>0</real><key>isSensor</key><false/>"
                  "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array>" +
                  polygons + "</array></dict></array></dict>";
    }
    return "<plist version=\"1.0\"><dict><key>metadata</key><dict><key>ptm_ratio</key><real>32</real></dict>"
           "<key>bodies</key><dict>" +
           bodies + "</dict></dict></plist>";
}

TEST_F(RoadSurfacePointsTest, APieceStartsAtTheHighestPointOfItsLeftEdgeWhereTheLastOneEnded)
{
    {
        // The rider's view reads the real surfaces first; it must not keep them once they are replaced.
        const engine::RefPtr<GameWorld> real = GameWorld::createWorld(1.0f, 1.0f);
        ASSERT_NE(real.get(), nullptr);
        ASSERT_TRUE(std::isfinite(roadSurfaceAt(*real, 320.0f)));
    }
    GB2ShapeCache* shapes = GB2ShapeCache::sharedGB2ShapeCache();
    // Drops the real shapes, the bicycle's included, which is why player.plist is loaded again
    // below.
    shapes->resetForTests();
    const std::string text = madeUpRoads();
    const engine::Value roads = engine::readPlist(text.data(), text.size(), "made_up_roads.plist");
    shapes->addShapesWithDictionary(roads.asValueMap(), "made_up_roads.plist", 1, 1);
    shapes->addShapesWithFile("player.plist", 1, 1);
    // Set after the first world has used up its draws and before the next one starts drawing.
    RandomHelper::setSeed(3);

    const engine::RefPtr<GameWorld> world = GameWorld::createWorld(1.0f, 1.0f);
    ASSERT_NE(world.get(), nullptr);
    const RoadSprite* first = world->getRoads().front();
    EXPECT_NEAR(first->getPositionY(), kFirstPieceY, 1e-3f);
    // The first piece is placed at 144 itself, with no shift for its left edge. Its right edge is
    // 41 file units, or 20.5 points, so it ends at 164.5.
    EXPECT_NEAR(first->getEndPos().y, kFirstPieceY + rightEdge(1) / 2.0f, 1e-3f);
    while (world->getRoads().size() < 150) {
        world->getCar()->setPositionX(world->getRoads().back()->getPositionX());
        world->updateRoad();
    }
    std::set<int> ids;
    const auto& laid = world->getRoads();
    for (std::size_t i = 1; i < laid.size() && !HasFailure(); ++i) {
        const RoadSprite* previous = laid[i - 1];
        const RoadSprite* piece = laid[i];
        const int id = piece->getID();
        SCOPED_TRACE(testing::Message() << "piece " << id);
        ids.insert(id);
        const float join = previous->getEndPos().y;
        EXPECT_NEAR(piece->getStartPos().y, join, 1e-3f);
        // A piece is lowered by its own left height to meet the join. If piece 3 follows piece 1,
        // the join is 164.5 and its left edge 41 units, so it lies at 144 and ends 31.5 higher, at
        // 175.5.
        EXPECT_NEAR(piece->getPositionY(), join - leftEdge(id) / 2.0f, 1e-3f);
        EXPECT_NEAR(piece->getEndPos().y, join - leftEdge(id) / 2.0f + rightEdge(id) / 2.0f, 1e-3f);
    }
    EXPECT_EQ(ids.count(7) + ids.count(14), 2u) << "the pieces with no point at their left edge were laid";
    for (std::size_t i = 1; i < laid.size() && !HasFailure(); ++i) {  // the start piece overlaps the first
        const int id = laid[i]->getID();
        const float middle = (leftEdge(id) + rightEdge(id)) / 2.0f;  // file units, halfway along
        // 320 points along is file unit 640, where the two main polygons meet. For piece 3 the
        // height there is 52 units, so the surface is expected 26 points above the piece's
        // position.
        EXPECT_NEAR(roadSurfaceAt(*world, laid[i]->getPositionX() + 320.0f), laid[i]->getPositionY() + middle / 2.0f,
                    1e-3f)
            << "the rider's view of piece " << id;
    }
}

}  // namespace
