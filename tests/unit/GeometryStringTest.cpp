/*
 * Checks the parsers that turn text such as "{1,2}" or "{{1,2},{3,4}}" into points, sizes and
 * rectangles. They return an optional, so malformed text gives no value and cannot be mistaken for
 * a real zero.
 */
#include <gtest/gtest.h>

#include "engine/assets/GeometryString.h"

using engine::parsePointString;
using engine::parseRectString;
using engine::parseSizeString;
using engine::Rect;
using engine::Vec2;

namespace {

TEST(GeometryStringTest, PointsAcceptSpacesSignsAndReals)
{
    const struct {
        const char* text;
        Vec2 expected;
    } cases[] = {
        {"{1280,0}", {1280.0f, 0.0f}},       {"{ 12.5, 40 }", {12.5f, 40.0f}}, {"  {-3 ,+4}\n", {-3.0f, 4.0f}},
        {"{1e2,-2.5E-1}", {100.0f, -0.25f}}, {"{.5,-.5}", {0.5f, -0.5f}},
    };
    for (const auto& c : cases) {
        // The ASSERT stops the test before an empty optional is dereferenced.
        const auto point = parsePointString(c.text);
        ASSERT_TRUE(point.has_value()) << c.text;
        EXPECT_EQ(*point, c.expected) << c.text;
    }
    EXPECT_EQ(parseSizeString("{ 4, 5.0 }")->width, 4.0f);
}

TEST(GeometryStringTest, RectsAcceptSpaces)
{
    // Compares the optional with a plain Rect, so a failed parse counts as unequal and fails the
    // test.
    EXPECT_EQ(parseRectString("{{3,81},{1280,68}}"), Rect(3, 81, 1280, 68));
    EXPECT_EQ(parseRectString(" { { 11, 4 } , { 3.5 , 3 } } "), Rect(11, 4, 3.5f, 3));
}

TEST(GeometryStringTest, MalformedTextIsRejectedNotZeroed)
{
    // The value 1e39 is well formed but above the float maximum of about 3.4e38, so it is rejected
    // and does not become infinity.
    for (const char* text : {"", "{}", "{1,2", "1,2", "{1;2}", "{1,2}x", "{a,b}", "{1,2,3}", "{--1,2}", "{+-1,2}",
                             "{nan,1}", "{inf,1}", "{1e39,0}", "{1 2,3}", "{{1,2},{3,4}}"}) {
        EXPECT_FALSE(parsePointString(text).has_value()) << text;
    }
    for (const char* text : {"{1,2}", "{{1,2},{3}}", "{{1,2},{3,4}", "{{1,2}{3,4}}", "{{1,2},{3,4}} {"}) {
        EXPECT_FALSE(parseRectString(text).has_value()) << text;
    }
}

}  // namespace
