/*
 * Feeds plist text from memory to readPlist() and compares the resulting Value and the log with
 * what is expected. The tests build a body as a string, mostly set it inside a full document with
 * wrap(), and hand it to parse(). Readable input must give the value and leave the log empty;
 * broken input must give a null Value and exactly one error line. A LogCapture therefore has to
 * exist before the parse it watches. Further tests pin the nesting limit and cut a valid file at
 * successive lengths.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "AssetsTestSupport.h"
#include "engine/assets/PlistReader.h"

using engine::readPlist;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

// Passed to the reader as the file name, and expected back in the prefix of its log lines: "plist
// test.plist: ".
constexpr const char* kName = "test.plist";

/// Parses from an exact-size heap copy, so a read past the end is a heap overflow the
/// sanitizer build catches instead of a silent read of a terminating NUL.
Value parse(const std::string& text)
{
    std::vector<char> copy(text.begin(), text.end());
    return readPlist(copy.data(), copy.size(), kName);
}

std::string wrap(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Writes all opening tags first and then all closing tags, so the elements sit inside one another:
// depth 2 gives <array><array></array></array>.
std::string nested(const std::string& open, const std::string& close, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

struct GoodCase {
    const char* label;
    std::string body;
    Value expected;
};

TEST(PlistReaderTest, ReadsEveryValueKind)
{
    // Some rows pin less obvious rules: numeric entities become UTF-8 (&#233; is C3 A9), CDATA
    // joins the text after it, and line breaks inside <data> are ignored, so SGVs and bG8= decode
    // together to "Hello". The int64 minimum has a magnitude one above the largest positive value,
    // so the sign must count before the range check.
    const GoodCase cases[] = {
        {"empty dict", "<dict/>", Value(ValueMap{})},
        {"empty array", "<array></array>", Value(ValueVector{})},
        {"dict with spaces", "<dict>\n  <key>a</key>\n  <integer> 42 </integer>\n</dict>",
         Value(ValueMap{{"a", Value(42)}})},
        {"entities", "<string>a &amp; b &lt;c&gt; &quot;&apos; &#x1F6B2; &#233;</string>",
         Value("a & b <c> \"' \xF0\x9F\x9A\xB2 \xC3\xA9")},
        {"cdata", "<string><![CDATA[<raw> & ]]>tail</string>", Value("<raw> & tail")},
        {"only spaces", "<string>  </string>", Value("  ")},
        {"empty string", "<string/>", Value("")},
        {"int64 min", "<integer>-9223372036854775808</integer>", Value(int64_t{INT64_MIN})},
        {"plus sign", "<integer>+7</integer>", Value(7)},
        {"real", "<real>-0.5e2</real>", Value(-50.0)},
        {"integral real", "<real>12</real>", Value(12.0)},
        {"true", "<true/>", Value(true)},
        {"false", "<false></false>", Value(false)},
        {"date", "<date>2013-09-09T00:00:00Z</date>", Value("2013-09-09T00:00:00Z")},
        {"data", "<data>\n  SGVs\n  bG8=\n</data>", Value("Hello")},
        {"comments skipped", "<array><!-- x --><integer>1</integer><!-- y --></array>", Value(ValueVector{Value(1)})},
        {"nesting", "<dict><key>list</key><array><dict><key>k</key><string>v</string></dict><true/></array></dict>",
         Value(ValueMap{{"list", Value(ValueVector{Value(ValueMap{{"k", Value("v")}}), Value(true)})}})},
    };
    for (const GoodCase& c : cases) {
        // A new capture for each case, so that a line logged by one row cannot be blamed on the
        // next.
        const LogCapture log;
        EXPECT_EQ(parse(wrap(c.body)), c.expected) << c.label;
        EXPECT_TRUE(log.entries().empty()) << c.label << ": " << assets_test::joined(log);
    }
}

TEST(PlistReaderTest, NumbersKeepTheirType)
{
    // The digits are the same in both elements, so only the element name can decide the type. The
    // map is copied out because the parsed Value is a temporary that ends with this statement.
    const ValueMap map =
        parse(wrap("<dict><key>i</key><integer>3</integer><key>r</key><real>3</real></dict>")).asValueMap();
    EXPECT_EQ(map.at("i").getType(), Value::Type::Integer);
    EXPECT_EQ(map.at("r").getType(), Value::Type::Float);
}

struct BadCase {
    const char* label;
    std::string text;
    const char* what;  // part of the log line
    int line;          // 0: not checked
};

TEST(PlistReaderTest, BrokenInputGivesNullAndOneNamedLine)
{
    const BadCase cases[] = {
        {"not xml", "hello", "", 1},
        {"empty buffer", "", "empty", 0},
        {"truncated", "<plist>\n<dict>\n<key>a</key>\n<string>x", "", 0},
        {"mismatched tags", "<plist>\n<dict>\n<key>a</key>\n<string>x</strin>\n</dict></plist>", "", 4},
        {"unknown element", "<plist>\n<dict>\n<key>a</key>\n<float>1</float>\n</dict></plist>",
         "unknown element <float>", 4},
        {"key without value", "<plist><dict>\n<key>lonely</key>\n</dict></plist>", "\"lonely\" has no value", 2},
        {"value without key", wrap("<dict><string>x</string></dict>"), "expected <key>", 0},
        {"bad integer", wrap("<integer>12abc</integer>"), "bad <integer>", 0},
        {"empty integer", wrap("<integer></integer>"), "bad <integer>", 0},
        {"two signs", wrap("<integer>+-5</integer>"), "bad <integer>", 0},
        {"integer overflow", wrap("<integer>9223372036854775808</integer>"), "bad <integer>", 0},
        {"bad real", wrap("<real>1.2.3</real>"), "bad <real>", 0},
        {"bad base64", wrap("<data>@@@@</data>"), "base64", 0},
        {"root is not plist", "<dict/>", "is not <plist>", 1},
        {"empty plist", "<plist>\n</plist>", "empty <plist>", 0},
        {"two root values", wrap("<true/><false/>"), "more than one value", 0},
        {"element in string", wrap("<string>a<b/>c</string>"), "unexpected <b> inside <string>", 0},
        {"content in true", wrap("<true>yes</true>"), "content inside <true>", 0},
        {"text in dict", wrap("<dict>oops</dict>"), "text inside <dict>", 0},
        {"too deep", wrap(nested("<array>", "</array>", 10000)), "nested deeper", 0},
    };
    for (const BadCase& c : cases) {
        const LogCapture log;
        EXPECT_TRUE(parse(c.text).isNull()) << c.label;
        // An ASSERT, because the checks below read entry 0 and need it to exist.
        ASSERT_EQ(log.entries().size(), 1u) << c.label << ": " << assets_test::joined(log);
        const std::string& line = log.entries()[0].text;
        EXPECT_EQ(log.entries()[0].priority, engine::LogPriority::Error) << c.label;
        // rfind() with position 0 can only match at the very start, so this is a prefix test.
        EXPECT_EQ(line.rfind(std::string("plist ") + kName + ": ", 0), 0u) << c.label << ": " << line;
        EXPECT_NE(line.find(c.what), std::string::npos) << c.label << ": " << line;
        if (c.line > 0) {
            EXPECT_NE(line.find("(line " + std::to_string(c.line) + ")"), std::string::npos) << line;
        }
    }
}

TEST(PlistReaderTest, NestingUpToTheCapIsRead)
{
    // Real files nest a few levels; the cap only stops hostile input.
    const LogCapture log;
    const Value value = parse(wrap(nested("<array>", "</array>", 64)));
    ASSERT_EQ(value.getType(), Value::Type::Vector);
    EXPECT_TRUE(log.entries().empty()) << assets_test::joined(log);
    // One level more than the 64 above is refused, which pins the exact limit.
    EXPECT_TRUE(parse(wrap(nested("<array>", "</array>", 65))).isNull());
    // The same capture has watched both parses: none from the first, one from the second.
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST(PlistReaderTest, EveryTruncationOfAValidFileFailsCleanly)
{
    const std::string text = wrap(
        "<dict>\n  <key>frames</key>\n  <dict>\n    <key>a.png</key>\n    <dict>\n"
        "      <key>frame</key><string>{{1,2},{3,4}}</string>\n      <key>rotated</key><true/>\n"
        "      <key>n</key><real>2.5</real>\n    </dict>\n  </dict>\n  <key>list</key>\n"
        "  <array><integer>1</integer><data>AAEC</data></array>\n</dict>\n");
    // The whole text must be readable, or the failures in the loop would prove nothing about
    // cutting it.
    ASSERT_FALSE(parse(text).isNull());
    // Counts up to and including the closing tag. The line breaks after it are left out, since a
    // text lacking only those is already complete; the longest prefix tried ends in "</plist".
    const std::size_t complete = text.rfind("</plist>") + std::string("</plist>").size();
    for (std::size_t length = 0; length < complete; ++length) {
        const LogCapture log;
        EXPECT_TRUE(parse(text.substr(0, length)).isNull()) << "length " << length;
        EXPECT_EQ(log.entries().size(), 1u) << "length " << length << ": " << assets_test::joined(log);
    }
}

}  // namespace
