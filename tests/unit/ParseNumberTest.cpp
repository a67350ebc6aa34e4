#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

#include "engine/base/ParseNumber.h"

namespace {

// The strtod path stands in for from_chars where the C++ library has no double overload: it must
// read, stop and fail exactly where from_chars does.
TEST(ParseNumberTest, StrtodPathMatchesFromChars)
{
    const char* cases[] = {"0",     "12.5",  "-3",  ".5", "-.25", "1e2",     "2.5E-1", "1e400", "-1e400",
                           "7abc",  "1.5.2", "",    "+1", " 1",   "-",       "--1",    "-+1",   "0x1A",
                           "-0x10", "abc",   "inf", "1e", "3,5",  "1e-5000", "1e-310"};
    for (const char* text : cases) {
        const char* last = text + std::strlen(text);
        double expected = -7.0;
        double actual = -7.0;
        const auto want = std::from_chars(text, last, expected);
        const auto got = engine::parseDoubleWithStrtod(text, last, actual);
        EXPECT_EQ(got.ec, want.ec) << '"' << text << '"';
        EXPECT_EQ(got.ptr - text, want.ptr - text) << '"' << text << '"';
        if (want.ec == std::errc()) {
            EXPECT_EQ(actual, expected) << '"' << text << '"';
        }
    }
}

}  // namespace
