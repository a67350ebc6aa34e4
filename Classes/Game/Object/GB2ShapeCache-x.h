#pragma once

#include <box2d/box2d.h>

#include <map>
#include <string>

#include "engine/base/MathTypes.h"
#include "engine/base/Value.h"

/// One fixture ready to be created; owns its shape and the rest of the list after it.
class FixtureDef {
public:
    FixtureDef() = default;
    FixtureDef(const FixtureDef&) = delete;
    FixtureDef& operator=(const FixtureDef&) = delete;
    ~FixtureDef();

    FixtureDef* next = nullptr;
    b2FixtureDef fixture;
};

/// One named body of a shape file; owns its fixture list.
class BodyDef {
public:
    BodyDef() = default;
    BodyDef(const BodyDef&) = delete;
    BodyDef& operator=(const BodyDef&) = delete;
    ~BodyDef();

    FixtureDef* fixtures = nullptr;
    engine::Vec2 anchorPoint;
};

/// Physics shapes read from shape files ("metadata"/"ptm_ratio", "bodies"/name/"anchorpoint" and
/// "fixtures"), attached by name to any Box2D body. Besides the bodies it keeps, per body name
/// (except "car" and "egg"), the anchor point and the raw "polygons" list of the first polygon
/// fixture, as the road reads its surface from them.
class GB2ShapeCache {
public:
    static GB2ShapeCache* sharedGB2ShapeCache();
    bool init() { return true; }

    /// Broken packaged data (a missing key, a polygon of more than 8 points) stops the program.
    void addShapesWithFile(const std::string& plist, float scaleX, float scaleY);
    /// The same from an already parsed property list; `name` is for the log.
    void addShapesWithDictionary(const engine::ValueMap& root, const std::string& name, float scaleX, float scaleY);
    void addFixturesToBody(b2Body* body, const std::string& shape);
    engine::Vec2 anchorPointForShape(const std::string& shape) const;
    std::map<std::string, engine::Vec2> getArrAnchorPoints() const { return arrAnchorPoints; }
    std::map<std::string, engine::ValueVector> getPolygonsArray() const { return polygonsArray; }
    /// Grows with every shape file added: what was worked out from the tables may be out of date.
    unsigned getGeneration() const { return generation; }
    /// The entry of `shape` in the polygon table, read in place (no copy); nullptr when absent.
    const engine::ValueVector* findPolygons(const std::string& shape) const
    {
        const auto found = polygonsArray.find(shape);
        return found == polygonsArray.end() ? nullptr : &found->second;
    }
    float getPtmRatio() const { return ptmRatio; }
    /// Forgets the bodies; the anchor and polygon tables keep their contents.
    void reset();
    /// Forgets everything, the anchor and polygon tables too, so that one test's shapes do not reach
    /// the next test in the same process.
    void resetForTests();
    bool hasShape(const std::string& shape) const { return shapeObjects.count(shape) != 0; }

    /// Where a failed check goes. By default: the line "Assert failed: %s" and abort. The fuzzer
    /// installs one that unwinds instead.
    using AssertHandler = void (*)(const char* message);
    static void setAssertHandler(AssertHandler handler);

    ~GB2ShapeCache();

private:
    GB2ShapeCache() = default;

    std::map<std::string, BodyDef*> shapeObjects;
    float ptmRatio = 32.0f;
    std::map<std::string, engine::Vec2> arrAnchorPoints;
    std::map<std::string, engine::ValueVector> polygonsArray;
    unsigned generation = 0;
};

/// Parses "{x,y}" (spaces allowed, integer or real numbers). False when it is not such a string.
bool parseShapePoint(const std::string& text, engine::Vec2& out);
