/*
 * Loads collision shapes from a property list, converts them to metres and attaches them to bodies
 * on request. addShapesWithFile() finds and reads the file, then addShapesWithDictionary() turns
 * each entry into a BodyDef that owns a linked list of fixture definitions, kept in shapeObjects
 * by name. addFixturesToBody() later walks that list, so loading has to come first. Values pass
 * through the require helpers and check(), which ends the program on bad data. The name for error
 * messages and the assert handler are globals shared by the whole process.
 */
#include "Game/Object/GB2ShapeCache-x.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/base/Check.h"
#include "engine/base/Log.h"
#include "engine/base/ParseNumber.h"
#include "engine/core/Director.h"

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using engine::Vec2;

namespace {

constexpr const char* kTag = "GB2ShapeCache";

// The shape file being loaded and where it was looked for, so that a stop names what to reinstall.
std::string gLoading;

[[noreturn]] void defaultAssert(const char* message)
{
    // An empty name means the check failed outside loading, for instance on a lookup of an unknown
    // shape.
    if (gLoading.empty()) engine::fatal(kTag, "Assert failed: %s", message);
    engine::fatal(kTag, "Assert failed: %s (%s); the game's resources are missing or damaged: reinstall Rolvena",
                  message, gLoading.c_str());
}

/// "NAME, searched in ROOT/a, ROOT/b, ... and ROOT".
std::string searchedFor(const std::string& name)
{
    const engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string root = files->getDefaultResourceRootPath();
    if (!root.empty() && root.back() != '/') root += '/';
    std::string text = name + ", searched in ";
    // Root "res" with search path "a" gives "x.plist, searched in res/a, and res/".
    for (const std::string& path : files->getSearchPaths()) text += root + path + ", ";
    return text + "and " + (root.empty() ? std::string("the working folder") : root);
}

/// Names the file in every stop of the checks while it loads.
class Loading {
public:
    explicit Loading(const std::string& what) { gLoading = what; }
    // There is one slot, not a stack: when an inner Loading ends, the outer name is gone too.
    // addShapesWithFile() therefore makes the nested load its last step.
    ~Loading() { gLoading.clear(); }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;
};

GB2ShapeCache::AssertHandler gAssertHandler = defaultAssert;

// Callers use the tested value right after this call, so it does not return on a false condition.
void check(bool condition, const char* message)
{
    if (!condition) {
        gAssertHandler(message);
        std::abort();  // a handler that returns must not let loading go on
    }
}

const Value& require(const ValueMap& map, const char* key, Value::Type type)
{
    const auto found = map.find(key);
    const bool present = found != map.end();
    bool typeOk = present && found->second.getType() == type;
    // Whole numbers and reals stand in for each other, so a friction written as 1 is as good as
    // 1.0. The returned value may thus have the other numeric type, and callers convert it.
    if (present && (type == Value::Type::Float || type == Value::Type::Integer)) {
        const Value::Type t = found->second.getType();
        typeOk = t == Value::Type::Float || t == Value::Type::Integer;
    }
    if (!typeOk) {
        // The key is logged here because the handler receives just a fixed message.
        engine::log(engine::LogPriority::Error, kTag, "shape file: missing or wrong key \"%s\"", key);
        check(false, "shape file: missing or malformed key");
    }
    return found->second;
}

float requireNumber(const ValueMap& map, const char* key)
{
    const float v = require(map, key, Value::Type::Float).asFloat();
    check(std::isfinite(v), "shape file: number out of range");
    return v;
}

Vec2 requirePoint(const ValueMap& map, const char* key)
{
    Vec2 p;
    check(parseShapePoint(require(map, key, Value::Type::String).asString(), p), "shape file: malformed point");
    return p;
}

int64_t requireInteger(const ValueMap& map, const char* key)
{
    const Value& value = require(map, key, Value::Type::Integer);
    // A real beyond the integers would make the conversion undefined.
    if (value.getType() == Value::Type::Float) {
        const double d = value.asDouble();
        // The bound lies a little under the int64 limit of about 9.22e18.
        check(std::isfinite(d) && std::fabs(d) < 9.0e18, "shape file: number out of range");
    }
    return value.asInt64();
}

bool requireBool(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    // Looked up here and not through require(), which accepts a single non-numeric type: a flag
    // may be a real boolean or an integer.
    const bool ok = found != map.end() &&
                    (found->second.getType() == Value::Type::Bool || found->second.getType() == Value::Type::Integer);
    if (!ok) check(false, "shape file: missing or malformed key");
    return found->second.asBool();
}

bool isBodyForTables(const std::string& name)
{
    // These two names stay out of arrAnchorPoints and polygonsArray but are still stored in
    // shapeObjects.
    return name != "car" && name != "egg";
}

/// Whether b2PolygonShape::Set takes these vertices: Box2D stops the program on a polygon it cannot
/// make convex, so the same welding, hull walk and area test run here first.
bool isConvexForBox2D(const b2Vec2* vertices, int count)
{
    // The array is fixed, so count may not exceed b2_maxPolygonVertices; polygonFixture() checks
    // that first.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        bool unique = true;
        for (int j = 0; j < n && unique; ++j) {
            // Points nearer than half the slop count as one. With Box2D's default slop of 0.005 m
            // that is 2.5 mm, so a tiny shape can fall below three points here.
            unique = b2DistanceSquared(vertices[i], ps[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        }
        if (unique) ps[n++] = vertices[i];
    }
    if (n < 3) return false;
    int i0 = 0;
    for (int i = 1; i < n; ++i) {
        // The rightmost point, the lower one on a tie, is certain to be a corner of the hull.
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    for (int ih = i0;;) {
        // Rounding could keep the walk from getting back to its start; this stops it before hull
        // overflows.
        if (m == b2_maxPolygonVertices) return false;
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            // A negative cross product means point j lies clockwise of the candidate edge, so j
            // replaces it. On a straight line the farther point wins: from (0,0) with candidate
            // (1,0), the point (2,0) is taken and the middle one drops out.
            const float c = b2Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;
    float area = 0.0f;
    for (int i = 0; i < m; ++i) {
        const b2Vec2 a = ps[hull[i]];
        const b2Vec2 b = ps[hull[(i + 1) % m]];
        if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon) return false;
        // Sums a fan of triangles around the first corner. A unit square gives 0 + 0.5 + 0.5 + 0 =
        // 1, while points on one line give nearly nothing and are refused below.
        area += 0.5f * b2Cross(a - ps[hull[0]], b - ps[hull[0]]);
    }
    return area > b2_epsilon;
}

/// Appends `def` at the end of the list that `tail` points into.
void append(FixtureDef**& tail, std::unique_ptr<FixtureDef> def)
{
    *tail = def.release();
    tail = &(*tail)->next;
}

std::unique_ptr<FixtureDef> polygonFixture(const b2FixtureDef& common, const ValueVector& polygon, float toMetresX,
                                           float toMetresY)
{
    // Has to come before the loop, which writes into a fixed array.
    check(polygon.size() <= static_cast<size_t>(b2_maxPolygonVertices),
          "polygonArray.capacity() <= b2_maxPolygonVertices");
    b2Vec2 vertices[b2_maxPolygonVertices];
    int count = 0;
    for (const Value& pointValue : polygon) {
        Vec2 p;
        check(pointValue.getType() == Value::Type::String && parseShapePoint(pointValue.asString(), p),
              "shape file: malformed point");
        vertices[count++] = b2Vec2(p.x * toMetresX, p.y * toMetresY);
        // A finite point can still overflow once multiplied by the scale, so the result is tested
        // again.
        check(vertices[count - 1].IsValid(), "shape file: number out of range");
    }
    // Too few points only cost this polygon: the caller gets null and moves on. A polygon with
    // enough points but no usable area stops the load instead.
    if (count < 3) {
        engine::log(engine::LogPriority::Error, kTag, "shape file: polygon of %d points skipped", count);
        return nullptr;
    }
    check(isConvexForBox2D(vertices, count), "shape file: degenerate polygon");
    auto shape = std::make_unique<b2PolygonShape>();
    shape->Set(vertices, count);
    auto def = std::make_unique<FixtureDef>();
    def->fixture = common;
    // The shape is let go only when def exists to take it over, as FixtureDef's destructor deletes
    // it.
    def->fixture.shape = shape.release();
    return def;
}

// Takes a single factor, so the scaleX and scaleY of the load do not affect circles.
std::unique_ptr<FixtureDef> circleFixture(const b2FixtureDef& common, const ValueMap& fixture, float toMetres)
{
    const ValueMap& circle = require(fixture, "circle", Value::Type::Map).asValueMap();
    const float radius = requireNumber(circle, "radius");
    const Vec2 position = requirePoint(circle, "position");
    auto shape = std::make_unique<b2CircleShape>();
    shape->m_radius = radius * toMetres;
    shape->m_p = b2Vec2(position.x * toMetres, position.y * toMetres);
    auto def = std::make_unique<FixtureDef>();
    def->fixture = common;
    def->fixture.shape = shape.release();
    return def;
}

}  // namespace

// Accepts "{12, -3.5}" with blanks between the parts and nothing but blanks after the brace, so
// "{1,2} x" fails. On failure out keeps its old value.
bool parseShapePoint(const std::string& text, Vec2& out)
{
    const char* s = text.c_str();
    auto skipSpaces = [&s] {
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    };
    auto number = [&s](float& value) {
        char* end = nullptr;
        const float v = engine::readFloat(s, &end);
        if (end == s || !std::isfinite(v)) return false;
        value = v;
        s = end;
        return true;
    };
    skipSpaces();
    // Stepping past the terminator does no harm, because a mismatch returns before s is read
    // again.
    if (*s++ != '{') return false;
    skipSpaces();
    float x = 0.0f, y = 0.0f;
    if (!number(x)) return false;
    skipSpaces();
    if (*s++ != ',') return false;
    skipSpaces();
    if (!number(y)) return false;
    skipSpaces();
    if (*s++ != '}') return false;
    skipSpaces();
    if (*s != '\0') return false;
    out = Vec2(x, y);
    return true;
}

FixtureDef::~FixtureDef()
{
    delete fixture.shape;
    // Iterative, so a long list cannot overflow the stack.
    FixtureDef* rest = next;
    while (rest) {
        FixtureDef* following = rest->next;
        // Cut loose before the delete, so the nested destructor finds no list of its own to walk.
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

BodyDef::~BodyDef()
{
    // Deleting the head frees the whole list.
    delete fixtures;
}

GB2ShapeCache* GB2ShapeCache::sharedGB2ShapeCache()
{
    // Built on the first call and kept until the process ends; the destructor does not run for
    // this instance.
    static GB2ShapeCache* instance = [] {
        auto* cache = new GB2ShapeCache();
        cache->init();
        return cache;
    }();
    return instance;
}

GB2ShapeCache::~GB2ShapeCache()
{
    reset();
}

void GB2ShapeCache::setAssertHandler(AssertHandler handler)
{
    // Null brings back the default handler.
    gAssertHandler = handler ? handler : defaultAssert;
}

void GB2ShapeCache::reset()
{
    // Counts up here and on each load, the places where stored definitions may be freed or
    // replaced. The anchor and polygon tables and ptmRatio survive a plain reset().
    ++generation;
    for (auto& entry : shapeObjects) delete entry.second;
    shapeObjects.clear();
}

void GB2ShapeCache::resetForTests()
{
    reset();
    arrAnchorPoints.clear();
    polygonsArray.clear();
    ptmRatio = 32.0f;
}

void GB2ShapeCache::addShapesWithFile(const std::string& plist, float scaleX, float scaleY)
{
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(plist);
    {
        // While the path is in doubt a stop lists the folders searched; from the next Loading on
        // it names the file that was found.
        const Loading loading(searchedFor(plist));
        check(!path.empty(), "shape file: not found");
    }
    const Loading loading(path);
    const ValueMap root = engine::FileUtils::getInstance()->getValueMapFromFile(path);
    check(!root.empty(), "shape file: unreadable");
    addShapesWithDictionary(root, plist, scaleX, scaleY);
}

void GB2ShapeCache::addShapesWithDictionary(const ValueMap& root, const std::string& name, float scaleX, float scaleY)
{
    // Called from addShapesWithFile() this keeps the full path already set; called directly, it
    // uses the given name.
    const Loading loading(gLoading.empty() ? name : gLoading);
    ++generation;
    const ValueMap& metadata = require(root, "metadata", Value::Type::Map).asValueMap();
    const float ptm = requireNumber(metadata, "ptm_ratio");
    // Tested before the division below.
    check(ptm != 0.0f, "shape file: ptm_ratio is 0");
    ptmRatio = ptm;
    engine::logDebug(kTag, "ptmRatio = %f", ptmRatio);
    const float csf = engine::Director::getInstance()->getContentScaleFactor();
    // With a ratio of 32 and a content scale of 2 the factor is 1/64, so 64 units in the file
    // become one metre.
    const float toMetres = 1.0f / ptmRatio / csf;

    const ValueMap& bodies = require(root, "bodies", Value::Type::Map).asValueMap();
    for (const auto& [bodyName, bodyValue] : bodies) {
        check(bodyValue.getType() == Value::Type::Map, "shape file: malformed body");
        const ValueMap& body = bodyValue.asValueMap();
        auto bodyDef = std::make_unique<BodyDef>();
        bodyDef->anchorPoint = requirePoint(body, "anchorpoint");
        if (isBodyForTables(bodyName)) arrAnchorPoints.emplace(bodyName, bodyDef->anchorPoint);

        // Points at the slot the next definition goes into, at first the head itself, so an empty
        // list needs no special case and file order is kept.
        FixtureDef** tail = &bodyDef->fixtures;
        for (const Value& fixtureValue : require(body, "fixtures", Value::Type::Vector).asValueVector()) {
            check(fixtureValue.getType() == Value::Type::Map, "shape file: malformed fixture");
            const ValueMap& fixture = fixtureValue.asValueMap();
            b2FixtureDef common;
            // The filter values are cut to 16 bits: -1 becomes 0xFFFF, and 65537 becomes 1.
            common.filter.categoryBits = static_cast<uint16_t>(requireInteger(fixture, "filter_categoryBits"));
            common.filter.maskBits = static_cast<uint16_t>(requireInteger(fixture, "filter_maskBits"));
            common.filter.groupIndex = static_cast<int16_t>(requireInteger(fixture, "filter_groupIndex"));
            common.friction = requireNumber(fixture, "friction");
            common.density = requireNumber(fixture, "density");
            common.restitution = requireNumber(fixture, "restitution");
            common.isSensor = requireBool(fixture, "isSensor");

            const std::string type = require(fixture, "fixture_type", Value::Type::String).asString();
            if (type == "POLYGON") {
                const ValueVector& polygons = require(fixture, "polygons", Value::Type::Vector).asValueVector();
                if (isBodyForTables(bodyName)) polygonsArray.emplace(bodyName, polygons);
                for (const Value& polygon : polygons) {
                    check(polygon.getType() == Value::Type::Vector, "shape file: malformed polygon");
                    auto def = polygonFixture(common, polygon.asValueVector(), toMetres * scaleX, toMetres * scaleY);
                    if (def) append(tail, std::move(def));
                }
            } else if (type == "CIRCLE") {
                append(tail, circleFixture(common, fixture, toMetres));
            } else {
                // Unlike the other errors this one is only logged: the fixture is left out and the
                // load goes on.
                engine::log(engine::LogPriority::Error, kTag, "Assert failed: %s", "Unknown fixtureType");
            }
        }
        auto existing = shapeObjects.find(bodyName);
        if (existing != shapeObjects.end()) {
            // A body is replaced only once its new definition is complete. Physics bodies built
            // from the old one are unaffected, since Box2D copied its shapes.
            delete existing->second;
            existing->second = bodyDef.release();
        } else {
            shapeObjects.emplace(bodyName, bodyDef.release());
        }
    }
}

void GB2ShapeCache::addFixturesToBody(b2Body* body, const std::string& shape)
{
    const auto pos = shapeObjects.find(shape);
    check(pos != shapeObjects.end(), "pos != shapeObjects.end()");
    // CreateFixture clones the shape, so the cache stays the owner and one definition can serve
    // many bodies.
    for (FixtureDef* def = pos->second->fixtures; def; def = def->next) body->CreateFixture(&def->fixture);
}

engine::Vec2 GB2ShapeCache::anchorPointForShape(const std::string& shape) const
{
    const auto pos = shapeObjects.find(shape);
    // An unknown name stops the program; there is no default anchor.
    check(pos != shapeObjects.end(), "pos != shapeObjects.end()");
    return pos->second->anchorPoint;
}
