// GB2ShapeCache: the tables the road reads, unit conversion, replacement, reset, point strings, and
// what broken shape data ends in. Every body name here is the test's own: the cache is process-wide
// and its anchor and polygon tables never forget a name.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Object/GB2ShapeCache-x.h"
#include "engine/assets/PlistReader.h"
#include "engine/core/Director.h"
#include "support/EngineFixture.h"

namespace {

// Loads shape files and XML built in memory into GB2ShapeCache, hangs the shapes on bodies of a
// Box2D world and inspects the resulting fixtures, anchors and polygon lists. A failed loader
// check ends the process unless a handler is set. The fixture sets one that throws, so a test can
// read the check's message and go on. The tests of the abort itself take the handler out again and
// run the load in a death test. The physics world is never stepped; it exists to hold bodies.
const std::string kShapes = ROLVENA_TEST_DATA_DIR "/shapes/";

// A type of its own, so that checkMessageOf catches a loader check and nothing else; any other
// exception still fails the test.
struct LoaderCheck {
    std::string message;
};

// Throwing leaves the loader at the failed check, so none of the code after the check runs on the
// broken data.
[[noreturn]] void throwLoaderCheck(const char* message)
{
    throw LoaderCheck{message};
}

class ShapeCacheTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        GB2ShapeCache::setAssertHandler(throwLoaderCheck);
    }
    void TearDown() override
    {
        // Brings back the abort, because a later suite in this process would have nothing to catch
        // the thrown check.
        GB2ShapeCache::setAssertHandler(nullptr);
        EngineFixture::TearDown();
    }

    static GB2ShapeCache* cache() { return GB2ShapeCache::sharedGB2ShapeCache(); }

    /// A fresh body of `type` carrying the named shape's fixtures.
    b2Body* bodyWith(const std::string& shape, b2BodyType type = b2_staticBody)
    {
        b2BodyDef def;
        def.type = type;
        // The world owns the body and frees it at the end of the test; callers must not delete it.
        b2Body* body = world_.CreateBody(&def);
        // An unknown name fails the cache's check, which throws out of this helper while the
        // handler is set.
        cache()->addFixturesToBody(body, shape);
        return body;
    }
    static std::vector<b2Fixture*> fixturesOf(b2Body* body)
    {
        std::vector<b2Fixture*> fixtures;
        // Box2D puts a new fixture at the head of the list, so they come out in reverse order of
        // creation. The tests count or search, and index only when there is a single fixture.
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
        return fixtures;
    }
    static b2Vec2 maxCorner(const b2Fixture* fixture)
    {
        // Valid for polygon fixtures only, since the type is not tested here.
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 top(-1e9f, -1e9f);
        // Box2D may reorder vertices when it builds the hull, so the corner is found by taking the
        // larger x and larger y, not by index. For a box with its lower left at the origin the
        // result is its size.
        for (int i = 0; i < polygon->m_count; ++i) top = b2Max(top, polygon->m_vertices[i]);
        return top;
    }
    /// The message of the loader's check that stops `load`, or "" when it loads.
    template <typename Load>
    static std::string checkMessageOf(Load load)
    {
        try {
            load();
        } catch (const LoaderCheck& stop) {
            // The message is copied out before the exception object ends.
            return stop.message;
        }
        return "";
    }

    b2World world_{b2Vec2(0.0f, -10.0f)};
};

TEST_F(ShapeCacheTest, CarAndEggAreLoadedButLeftOutOfTheRoadTables)
{
    cache()->addShapesWithFile(kShapes + "tables.plist", 1.0f, 1.0f);
    for (const char* name : {"shape_piece", "car", "egg"}) EXPECT_TRUE(cache()->hasShape(name)) << name;

    const auto anchors = cache()->getArrAnchorPoints();
    const auto polygons = cache()->getPolygonsArray();
    // Both names are known as shapes above, yet neither may appear in either table.
    for (const char* name : {"car", "egg"}) {
        EXPECT_EQ(anchors.count(name), 0u) << name;
        EXPECT_EQ(polygons.count(name), 0u) << name;
    }
    // An ASSERT, because at() below would throw for a missing name.
    ASSERT_EQ(anchors.count("shape_piece"), 1u);
    EXPECT_EQ(anchors.at("shape_piece"), engine::Vec2(0.25f, 0.75f));
}

TEST_F(ShapeCacheTest, FirstPolygonListIsKeptRawWhileEveryPolygonBecomesAFixture)
{
    cache()->addShapesWithFile(kShapes + "tables.plist", 1.0f, 1.0f);

    const auto polygons = cache()->getPolygonsArray();
    ASSERT_EQ(polygons.count("shape_piece"), 1u);
    const engine::ValueVector& kept = polygons.at("shape_piece");
    // The table takes the polygons of the body's first fixture and ignores the fixtures after it.
    ASSERT_EQ(kept.size(), 2u) << "the first fixture's two polygons, not the second fixture's one";
    std::vector<std::string> first;
    for (const engine::Value& point : kept[0].asValueVector()) first.push_back(point.asString());
    // The points are kept as the file's texts, neither parsed nor divided by the point-to-metre
    // ratio.
    EXPECT_EQ(first, (std::vector<std::string>{"{0,0}", "{64,0}", "{64,32}", "{0,32}"}));

    const std::vector<b2Fixture*> fixtures = fixturesOf(bodyWith("shape_piece"));
    // Two polygons of the first fixture and one of the second: a Box2D fixture holds one shape, so
    // each polygon needs its own.
    ASSERT_EQ(fixtures.size(), 3u);
    const auto fromFirst = std::count_if(fixtures.begin(), fixtures.end(), [](const b2Fixture* f) {
        // The values are compared together, so a fixture counts only if friction, density,
        // restitution, sensor flag and filter all arrived. Mask 65533 is 65535 less 2, so it
        // leaves out the fixture's own category.
        const b2Filter& filter = f->GetFilterData();
        return f->GetFriction() == 0.25f && f->GetDensity() == 2.0f && f->GetRestitution() == 0.5f && f->IsSensor() &&
               filter.categoryBits == 2 && filter.maskBits == 65533 && filter.groupIndex == -3;
    });
    EXPECT_EQ(fromFirst, 2) << "both polygons of the first fixture share its values";
}

TEST_F(ShapeCacheTest, ScaleAndContentScaleFactorApplyToPolygonsButNotToCircles)
{
    // A 1280 x 64 box and a circle of radius 32 at (32, 64), in a file of ptm_ratio 32.
    const struct {
        float csf, scaleX, scaleY;
        b2Vec2 boxCorner;  // metres
        float radius;
        b2Vec2 centre;
    } cases[] = {
        {2.0f, 1.0f, 1.0f, {20.0f, 1.0f}, 0.5f, {0.5f, 1.0f}},
        {2.0f, 0.5f, 2.0f, {10.0f, 2.0f}, 0.5f, {0.5f, 1.0f}},
        {1.0f, 1.0f, 1.0f, {40.0f, 2.0f}, 1.0f, {1.0f, 2.0f}},
        {1.0f, 0.5f, 2.0f, {20.0f, 4.0f}, 1.0f, {1.0f, 2.0f}},
    };
    // A polygon is divided by 32 and by csf and then scaled: 1280 / 32 / 2 = 20 m, and 10 m at
    // scale 0.5. The circle skips the scale: radius 32 / 32 / 2 = 0.5 m at both scales. With csf 1
    // the lengths are twice as long.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "csf " << c.csf << ", scale " << c.scaleX << " x " << c.scaleY);
        engine::Director::getInstance()->setContentScaleFactor(c.csf);
        // The same file is loaded again for each row; the new bodies replace those of the row
        // before, so the new factors show.
        cache()->addShapesWithFile(kShapes + "scale.plist", c.scaleX, c.scaleY);
        EXPECT_EQ(cache()->getPtmRatio(), 32.0f);

        const std::vector<b2Fixture*> box = fixturesOf(bodyWith("shape_scaled"));
        ASSERT_EQ(box.size(), 1u);
        const b2Vec2 corner = maxCorner(box[0]);
        EXPECT_FLOAT_EQ(corner.x, c.boxCorner.x);
        EXPECT_FLOAT_EQ(corner.y, c.boxCorner.y);

        const std::vector<b2Fixture*> round = fixturesOf(bodyWith("shape_circle"));
        ASSERT_EQ(round.size(), 1u);
        // Has to hold before the cast below, which does not test the shape's type.
        ASSERT_EQ(round[0]->GetType(), b2Shape::e_circle);
        const auto* circle = static_cast<const b2CircleShape*>(round[0]->GetShape());
        EXPECT_FLOAT_EQ(circle->m_radius, c.radius);
        EXPECT_FLOAT_EQ(circle->m_p.x, c.centre.x);
        EXPECT_FLOAT_EQ(circle->m_p.y, c.centre.y);
    }
}

TEST_F(ShapeCacheTest, PointStringsMayHoldSpacesAndIntegerOrRealNumbers)
{
    cache()->addShapesWithFile(kShapes + "points.plist", 1.0f, 1.0f);
    EXPECT_EQ(cache()->anchorPointForShape("shape_points"), engine::Vec2(0.5f, 0.5f));
    const std::vector<b2Fixture*> fixtures = fixturesOf(bodyWith("shape_points"));
    ASSERT_EQ(fixtures.size(), 1u);
    const auto* polygon = static_cast<const b2PolygonShape*>(fixtures[0]->GetShape());
    std::vector<b2Vec2> vertices(polygon->m_vertices, polygon->m_vertices + polygon->m_count);
    // File units over ptm_ratio 32 and content scale factor 2.
    for (const b2Vec2 expected :
         {b2Vec2(12.5f / 64, 40.0f / 64), b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(64.25f / 64, 40.0f / 64)}) {
        // Searched in any order and with a small tolerance, because Box2D may start the polygon at
        // another vertex.
        const bool found = std::any_of(vertices.begin(), vertices.end(), [&](const b2Vec2& v) {
            return std::abs(v.x - expected.x) < 1e-6f && std::abs(v.y - expected.y) < 1e-6f;
        });
        EXPECT_TRUE(found) << "vertex (" << expected.x << ", " << expected.y << ")";
    }

    // Blanks may stand around the braces and the numbers, but nothing else may follow the closing
    // brace. Words such as nan and inf are refused even though the usual number parsers accept
    // them, and so is 1e39, which is beyond the largest float of about 3.4e38.
    const struct {
        const char* text;
        bool valid;
        engine::Vec2 point;
    } strings[] = {
        {"{1280,0}", true, {1280.0f, 0.0f}},
        {"{ 12.5, 40 }", true, {12.5f, 40.0f}},
        {" {-3.25 ,\t1e2} ", true, {-3.25f, 100.0f}},
        {"{1,2", false, {}},
        {"1,2}", false, {}},
        {"{1 2}", false, {}},
        {"{1,}", false, {}},
        {"{a,b}", false, {}},
        {"{1,2}x", false, {}},
        {"{nan,1}", false, {}},
        {"{1,inf}", false, {}},
        {"{1,1e39}", false, {}},
        {"", false, {}},
    };
    for (const auto& s : strings) {
        // Starts at a point none of the rows contains, so a parser that reports success without
        // storing the result is caught.
        engine::Vec2 parsed(-7.0f, -7.0f);
        EXPECT_EQ(parseShapePoint(s.text, parsed), s.valid) << '"' << s.text << '"';
        if (s.valid) {
            EXPECT_EQ(parsed, s.point) << '"' << s.text << '"';
        }
    }
}

TEST_F(ShapeCacheTest, ALaterFileReplacesTheBodyWhileTheTablesKeepTheFirst)
{
    cache()->addShapesWithFile(kShapes + "replace_a.plist", 1.0f, 1.0f);
    // The second file defines the same body name with another anchor and other polygons.
    cache()->addShapesWithFile(kShapes + "replace_b.plist", 1.0f, 1.0f);

    EXPECT_EQ(fixturesOf(bodyWith("shape_replaced")).size(), 2u) << "the second file's two triangles";
    // After the second load the two ways to ask for an anchor differ: the shape answers (1, 1)
    // from the later file, the table still (0, 0) from the first.
    EXPECT_EQ(cache()->anchorPointForShape("shape_replaced"), engine::Vec2(1.0f, 1.0f));
    EXPECT_EQ(cache()->getArrAnchorPoints().at("shape_replaced"), engine::Vec2(0.0f, 0.0f));
    const engine::ValueVector kept = cache()->getPolygonsArray().at("shape_replaced");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].asValueVector().size(), 4u) << "the first file's box";
}

TEST_F(ShapeCacheTest, ResetForgetsTheBodiesAndAnUnknownNameStopsInTheCheck)
{
    cache()->addShapesWithFile(kShapes + "replace_a.plist", 1.0f, 1.0f);
    cache()->reset();
    // The body is gone after the reset, while its anchor and polygon list stay in the tables.
    // Finding a name in a table therefore does not mean that its fixtures can be added.
    EXPECT_FALSE(cache()->hasShape("shape_replaced"));
    EXPECT_EQ(cache()->getArrAnchorPoints().count("shape_replaced"), 1u);
    EXPECT_EQ(cache()->getPolygonsArray().count("shape_replaced"), 1u);

    b2BodyDef def;
    b2Body* body = world_.CreateBody(&def);
    // The message is the text of the failed condition, so rewording that condition in the cache
    // changes what is expected here.
    EXPECT_EQ(checkMessageOf([&] { cache()->addFixturesToBody(body, "shape_replaced"); }), "pos != shapeObjects.end()");
    EXPECT_EQ(checkMessageOf([&] { cache()->anchorPointForShape("no_such_shape"); }), "pos != shapeObjects.end()");
    // The check comes before any fixture is made, so the body is left bare.
    EXPECT_EQ(body->GetFixtureList(), nullptr);
}

/// A one-body shape file; each part can be replaced to break it.
struct ShapeText {
    // The unbroken values load; a case changes one part so that the failure can be put down to
    // that part.
    std::string metadata = "<key>metadata</key><dict><key>ptm_ratio</key><real>32</real></dict>";
    std::string anchor = "<key>anchorpoint</key><string>{0,0}</string>";
    std::string common =
        "<key>filter_categoryBits</key><integer>1</integer><key>filter_maskBits</key><integer>65535</integer>"
        "<key>filter_groupIndex</key><integer>0</integer><key>friction</key><real>0.8</real>"
        "<key>density</key><real>1</real><key>restitution</key><real>0</real><key>isSensor</key><false/>";
    // A right triangle, the smallest polygon Box2D accepts.
    std::string shape =
        "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>"
        "<string>{0,0}</string><string>{64,0}</string><string>{64,64}</string></array></array>";

    // The parts go in as they are, so an emptied part just drops its key and the XML stays well
    // formed. `common` and `shape` share one dictionary, that of the single fixture.
    std::string text(const std::string& body) const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + metadata +
               "<key>bodies</key><dict><key>" + body + "</key><dict>" + anchor + "<key>fixtures</key><array><dict>" +
               common + shape + "</dict></array></dict></dict></dict></plist>";
    }
};

// Gives a complete `shape` part with one polygon, to stand in place of the default triangle. The
// points are not examined, so malformed ones can be passed on purpose.
std::string polygonOf(const std::vector<const char*>& points)
{
    std::string xml = "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array><array>";
    for (const char* p : points) xml += std::string("<string>") + p + "</string>";
    return xml + "</array></array>";
}

void replace(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    // A text that is not found would leave the data whole and the case would test nothing. Just
    // the first match is replaced, so in `common` the integer 1 means the category bits and the
    // real 1 the density.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST_F(ShapeCacheTest, BrokenDataStopsInTheLoadersCheck)
{
    // Lives as long as the table, because the rows hold pointers into this string.
    const std::string missingKey = "shape file: missing or malformed key";
    const struct {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*breakIt)(ShapeText&);
        const char* message;
    } cases[] = {
        {"no metadata", [](ShapeText& t) { t.metadata = ""; }, missingKey.c_str()},
        {"no ptm_ratio", [](ShapeText& t) { t.metadata = "<key>metadata</key><dict/>"; }, missingKey.c_str()},
        {"ptm_ratio 0", [](ShapeText& t) { replace(t.metadata, "<real>32</real>", "<real>0</real>"); },
         "shape file: ptm_ratio is 0"},
        {"ptm_ratio a string", [](ShapeText& t) { replace(t.metadata, "<real>32</real>", "<string>32</string>"); },
         missingKey.c_str()},
        {"no anchorpoint", [](ShapeText& t) { t.anchor = ""; }, missingKey.c_str()},
        {"anchorpoint not a point", [](ShapeText& t) { replace(t.anchor, "{0,0}", "{0;0}"); },
         "shape file: malformed point"},
        {"no friction", [](ShapeText& t) { replace(t.common, "<key>friction</key><real>0.8</real>", ""); },
         missingKey.c_str()},
        {"no isSensor", [](ShapeText& t) { replace(t.common, "<key>isSensor</key><false/>", ""); }, missingKey.c_str()},
        {"category bits beyond any integer",
         [](ShapeText& t) { replace(t.common, "<integer>1</integer>", "<real>1e30</real>"); },
         "shape file: number out of range"},
        {"density beyond a float", [](ShapeText& t) { replace(t.common, "<real>1</real>", "<real>1e300</real>"); },
         "shape file: number out of range"},
        {"no fixture_type",
         [](ShapeText& t) { replace(t.shape, "<key>fixture_type</key><string>POLYGON</string>", ""); },
         missingKey.c_str()},
        {"polygons not a list",
         [](ShapeText& t) {
             // The key is there but holds a text instead of a list, which ends in the same message
             // as a missing key.
             t.shape = "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><string>x</string>";
         },
         missingKey.c_str()},
        {"nine points",
         [](ShapeText& t) {
             // One point more than the 8 that Box2D allows in a polygon by default.
             t.shape = polygonOf(
                 {"{0,0}", "{8,0}", "{16,2}", "{24,6}", "{32,12}", "{32,20}", "{24,26}", "{16,30}", "{0,32}"});
         },
         "polygonArray.capacity() <= b2_maxPolygonVertices"},
        {"a point that is a number",
         [](ShapeText& t) { replace(t.shape, "<string>{64,0}</string>", "<integer>64</integer>"); },
         "shape file: malformed point"},
        {"a point with one number", [](ShapeText& t) { replace(t.shape, "{64,0}", "{64}"); },
         "shape file: malformed point"},
        {"three points on a line",
         [](ShapeText& t) {
             // The points lie on one line and enclose no area, so no polygon can be made from
             // them.
             t.shape = polygonOf({"{0,0}", "{32,0}", "{64,0}"});
         },
         "shape file: degenerate polygon"},
        {"three points in one place",
         [](ShapeText& t) {
             // The third point is just 0.0001 file units away from the other two, so after the
             // conversion the three practically coincide.
             t.shape = polygonOf({"{1,1}", "{1,1}", "{1.0001,1}"});
         },
         "shape file: degenerate polygon"},
        {"circle without radius",
         [](ShapeText& t) {
             // The circle's map and position are present, so the radius is the one thing that is
             // missing.
             t.shape =
                 "<key>fixture_type</key><string>CIRCLE</string><key>circle</key><dict><key>position</key>"
                 "<string>{0,0}</string></dict>";
         },
         missingKey.c_str()},
        {"circle without its map", [](ShapeText& t) { t.shape = "<key>fixture_type</key><string>CIRCLE</string>"; },
         missingKey.c_str()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeText shapeText;
        c.breakIt(shapeText);
        // Numbered names keep the rows apart, so the final hasShape cannot be answered by a body
        // from another row.
        const std::string body = "shape_broken_" + std::to_string(++n);
        const std::string text = shapeText.text(body);
        const engine::Value root = engine::readPlist(text.data(), text.size(), "broken.plist");
        // Shows that the text is sound XML, so the failure that follows comes from the shape
        // loader and not from the plist reader.
        ASSERT_EQ(root.getType(), engine::Value::Type::Map) << text;
        EXPECT_EQ(
            checkMessageOf([&] { cache()->addShapesWithDictionary(root.asValueMap(), "broken.plist", 1.0f, 1.0f); }),
            c.message);
        // A load stopped by a check must not leave a half-built body behind under its name.
        EXPECT_FALSE(cache()->hasShape(body));
    }
    EXPECT_EQ(checkMessageOf([] { cache()->addShapesWithFile("no_such_shapes.plist", 1.0f, 1.0f); }),
              "shape file: not found");
}

TEST_F(ShapeCacheTest, AnUnknownFixtureTypeIsReportedAndSkipped)
{
    ShapeText shapeText;
    // A fixture type that is neither POLYGON nor CIRCLE.
    shapeText.shape = "<key>fixture_type</key><string>CHAIN</string>";
    std::string text = shapeText.text("shape_chain");
    // A second, good fixture after the unknown one.
    const ShapeText good;
    // Closes the unknown fixture's dictionary and opens a second one in the same array, filled
    // with the default triangle.
    replace(text, "</dict></array></dict></dict>",
            "</dict><dict>" + good.common + good.shape + "</dict></array></dict></dict>");
    const engine::Value root = engine::readPlist(text.data(), text.size(), "chain.plist");
    ASSERT_EQ(root.getType(), engine::Value::Type::Map);

    // Starts after the parsing, so the captured entries belong to the load.
    LogCapture log;
    cache()->addShapesWithDictionary(root.asValueMap(), "chain.plist", 1.0f, 1.0f);
    // The wording is that of a failed check, but this case is only logged: had the handler been
    // called, its exception would have ended the test on the line above.
    EXPECT_TRUE(log.contains("Assert failed: Unknown fixtureType"));
    // The unknown fixture adds nothing, and the loader still goes on to the good one after it.
    EXPECT_EQ(fixturesOf(bodyWith("shape_chain")).size(), 1u);
}

TEST_F(ShapeCacheTest, WithoutAHandlerBrokenDataAbortsNamingTheCheck)
{
    // With no handler set, the loader's own abort is what is tested.
    GB2ShapeCache::setAssertHandler(nullptr);
    ShapeText shapeText;
    shapeText.shape =
        polygonOf({"{0,0}", "{8,0}", "{16,2}", "{24,6}", "{32,12}", "{32,20}", "{24,26}", "{16,30}", "{0,32}"});
    const std::string text = shapeText.text("shape_nine_points");
    const engine::Value root = engine::readPlist(text.data(), text.size(), "nine.plist");
    ASSERT_EQ(root.getType(), engine::Value::Type::Map);
    // EXPECT_DEATH runs the load in a child process, so the abort ends the child and the test goes
    // on. The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(cache()->addShapesWithDictionary(root.asValueMap(), "nine.plist", 1.0f, 1.0f),
                 "Assert failed: polygonArray.capacity\\(\\) <= b2_maxPolygonVertices");
}

TEST_F(ShapeCacheTest, WithoutAHandlerAMissingOrBrokenFileStopsNamingItAndWhatToReinstall)
{
    GB2ShapeCache::setAssertHandler(nullptr);
    // For a name without a path the message has to list the places searched: at least two, the
    // first ending in /data.
    EXPECT_DEATH(cache()->addShapesWithFile("no_such_shapes.plist", 1.0f, 1.0f),
                 "Assert failed: shape file: not found \\(no_such_shapes.plist, searched in [^)]*/data, [^)]*\\); "
                 "the game's resources are missing or damaged: reinstall Rolvena");
    const std::string broken = ::testing::TempDir() + "broken_shapes.plist";
    // The temporary stream is destroyed at the end of this statement, which closes the file, so it
    // is complete before the load reads it. The text has bodies but no metadata.
    std::ofstream(broken)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>bodies</key><dict/></dict></plist>";
    // For a file that was found, the message names its path alone, without a list of places
    // searched.
    EXPECT_DEATH(cache()->addShapesWithFile(broken, 1.0f, 1.0f),
                 "Assert failed: shape file: missing or malformed key \\(" + broken + "\\); .*reinstall Rolvena");
}

}  // namespace
