// The road stream of the game world: laying, joining and choosing road pieces, and rocks.
#include <map>
#include <string>

#include "GB2ShapeCache-x.h"
#include "GameWorld.h"
#include "ItemSprite.h"
#include "RandomHelper.h"
#include "RoadSprite.h"
#include "WorldTags.h"
#include "CarSprite.h"
#include "engine/base/Check.h"
#include "engine/scene/Layer.h"

using engine::Vec2;

namespace {

constexpr int kFirstPieces = 3;
constexpr float kPieceWidth = 640.0f;     // points
constexpr float kFileEdgeRight = 1280.0f; // file units (half points) of a piece's right edge
constexpr float kFileToPoints = 0.5f;
constexpr float kRoadHeightRatio = 0.3f;  // of the view height, where the first piece stands
constexpr float kLayAheadViews = 1.5f;    // a piece is laid when the last one is closer than this
constexpr float kFillHeight = 1136.0f;
constexpr float kFillDrop = 1135.5f;
constexpr int kRockFromMetres = 251;
constexpr float kRockChancePercent = 10.0f;
const engine::Color4B kEarth(129, 67, 0, 255);
constexpr const char* kTag = "GameWorld";
constexpr const char* kReinstall = "the game's resources are missing or damaged: reinstall Rolvena";

std::string bodyName(int id) { return "main_road_" + std::to_string(id); }

/// The highest surface point at each edge of a piece, in file units.
struct SurfaceEnds {
    Vec2 start;
    Vec2 end;
};

SurfaceEnds surfaceEnds(int id)
{
    // makePiece checked that the piece is in both tables. Its ends are worked out once per loaded
    // polygon list: parsing every point of a piece each time one is laid was a tenth of a riding
    // frame's own work.
    struct Known {
        unsigned generation = 0;  // of the shape tables it was worked out from; 0: never
        SurfaceEnds ends;
    };
    static std::map<int, Known> known;
    GB2ShapeCache* shapes = GB2ShapeCache::sharedGB2ShapeCache();
    const engine::ValueVector* polygons = shapes->findPolygons(bodyName(id));
    if (!polygons) return SurfaceEnds{};
    Known& entry = known[id];
    if (entry.generation == shapes->getGeneration()) return entry.ends;
    SurfaceEnds ends;
    for (const engine::Value& polygon : *polygons) {
        for (const engine::Value& pointText : polygon.asValueVector()) {
            Vec2 p;
            if (!parseShapePoint(pointText.asString(), p)) continue;
            if (p.x == 0.0f && ends.start.y <= p.y) ends.start = p;
            if (p.x == kFileEdgeRight && ends.end.y <= p.y) ends.end = p;
        }
    }
    entry = Known{shapes->getGeneration(), ends};
    return ends;
}

RoadSprite* makePiece(int id)
{
    const GB2ShapeCache* shapes = GB2ShapeCache::sharedGB2ShapeCache();
    const std::string name = bodyName(id);
    ENGINE_CHECK(shapes->hasShape(name) && shapes->findPolygons(name), kTag,
                 "road piece %d (%s) missing from the shape tables; %s", id, name.c_str(), kReinstall);
    const Vec2 anchor = shapes->anchorPointForShape(name);
    RoadSprite* piece = RoadSprite::createRoad(id, Vec2::ZERO, Vec2::ZERO, anchor);
    ENGINE_CHECK(piece, kTag, "road piece %d: picture %s.png missing; %s", id, name.c_str(), kReinstall);
    return piece;
}

}  // namespace

engine::LayerColor* GameWorld::makeFill(RoadSprite* piece)
{
    if (isRide) return nullptr;  // only drawn; a ride is never shown
    const engine::Rect box = piece->getBoundingBox();
    auto* fill = engine::LayerColor::create(kEarth, box.size.width, kFillHeight);
    fill->setPosition(box.getMinX() - 0.5f, box.getMinY() - kFillDrop);
    addChild(fill, kTagFill, kTagFill);
    return fill;
}

void GameWorld::addFill(RoadSprite* piece) { fills.push_back(makeFill(piece)); }

void GameWorld::layPiece(RoadSprite* piece, Vec2 s, Vec2 e)
{
    piece->setStartPos(s);
    piece->setEndPos(e);
    addChild(piece, kTagRoad, kTagRoad);
    piece->setWorld(world);
    piece->createBody();
    roads.push_back(piece);
}

void GameWorld::loadMap()
{
    Vec2 s;
    Vec2 e;
    for (int i = 0; i < kFirstPieces; ++i) {
        const int id = i == 0 ? 1 : RandomHelper::getRandInt(1, 10);
        RoadSprite* piece = makePiece(id);
        const SurfaceEnds ends = surfaceEnds(id);
        if (i == 0) {
            s = ends.start * kFileToPoints;
            e = ends.end * kFileToPoints;
            piece->setPosition(0.0f, kRideHeight * kRoadHeightRatio);
            e.y += kRideHeight * kRoadHeightRatio;
        } else {
            const Vec2 previousEnd = roads.back()->getEndPos();
            s.y = ends.start.y * kFileToPoints;
            e.y = ends.end.y * kFileToPoints;
            const float dy = previousEnd.y - s.y;
            piece->setPosition(previousEnd.x - 1.0f, dy);
            e.x -= 1.0f;
            e.y += dy;
            s.y += dy;
        }
        layPiece(piece, s, e);
        s.x += kPieceWidth;
        e.x += kPieceWidth;
        addFill(piece);
    }
}

void GameWorld::updateRoad()
{
    RoadSprite* last = roads.back();
    const Vec2 lastEnd = last->getEndPos();
    if (last->getPositionX() - car->getPositionX() >= kRideWidth * kLayAheadViews) return;

    const int forced = getDevSwitches().forcedPiece;
    const int id = forced != 0 ? forced : getRandomRoad();
    RoadSprite* piece = makePiece(id);
    const SurfaceEnds ends = surfaceEnds(id);
    Vec2 s(0.0f, ends.start.y * kFileToPoints);
    Vec2 e(0.0f, ends.end.y * kFileToPoints);
    const float dy = lastEnd.y - s.y;
    piece->setPosition(lastEnd.x - 1.0f, dy);
    s.x = lastEnd.x - 0.5f;
    e.x = s.x + kPieceWidth - 1.0f;
    e.y += dy;
    s.y += dy;
    layPiece(piece, s, e);
    addFill(piece);

    if (isSetItemInRoad(id) && getDevSwitches().rocks) {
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
    return r <= 30 ? getNormalGroup() : getHardGroup();
}

int GameWorld::getEasyGroup() { return RandomHelper::getRandInt(1, 10); }
int GameWorld::getNormalGroup() { return RandomHelper::getRandInt(11, 20); }
int GameWorld::getHardGroup() { return RandomHelper::getRandInt(21, 30); }

bool GameWorld::isSetItemInRoad(int /*id*/)
{
    const long long m = currentScore();
    const int r = RandomHelper::getRandInt(1, 100);
    itemChance = m >= kRockFromMetres ? kRockChancePercent : 0.0f;
    return static_cast<float>(r) <= itemChance;
}
