/*
 * Holds two number parsers to the standard functions they replace, by giving both the same text
 * and comparing value, stopping point and, for the double parser, the error code. Fixed lists
 * cover signs, exponents, prefixes, range limits and malformed text. A seeded run of random
 * decimals then checks the float reader far more widely through the same helper as its list.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/base/ParseNumber.h"

namespace {

// The strtod path stands in for from_chars where the C++ library has no double overload: it must
// read, stop and fail exactly where from_chars does.
TEST(ParseNumberTest, StrtodPathMatchesFromChars)
{
    // Several of these are read differently by plain strtod: it skips the space in " 1", takes the
    // plus in "+1" and reads "0x1A" as 26, whereas from_chars rejects the first two and reads only
    // the 0 of the third.
    const char* cases[] = {"0",     "12.5",  "-3",  ".5", "-.25", "1e2",     "2.5E-1", "1e400", "-1e400",
                           "7abc",  "1.5.2", "",    "+1", " 1",   "-",       "--1",    "-+1",   "0x1A",
                           "-0x10", "abc",   "inf", "1e", "3,5",  "1e-5000", "1e-310"};
    for (const char* text : cases) {
        const char* last = text + std::strlen(text);
        // None of the texts means -7, so a parser that reports success without storing a value is
        // caught.
        double expected = -7.0;
        double actual = -7.0;
        const auto want = std::from_chars(text, last, expected);
        const auto got = engine::parseDoubleWithStrtod(text, last, actual);
        EXPECT_EQ(got.ec, want.ec) << '"' << text << '"';
        EXPECT_EQ(got.ptr - text, want.ptr - text) << '"' << text << '"';
        // from_chars leaves its output alone on failure, so there is a value to compare only on
        // success.
        if (want.ec == std::errc()) {
            EXPECT_EQ(actual, expected) << '"' << text << '"';
        }
    }
}

// readFloat stands in for strtof: the same bits and the same end, on the fast path and off it.
void expectLikeStrtof(const std::string& text)
{
    char* wantEnd = nullptr;
    char* gotEnd = nullptr;
    const float want = std::strtof(text.c_str(), &wantEnd);
    const float got = engine::readFloat(text.c_str(), &gotEnd);
    // Compared as bits because 0 and -0 are equal as floats but must be told apart here.
    uint32_t wantBits = 0;
    uint32_t gotBits = 0;
    std::memcpy(&wantBits, &want, sizeof want);
    std::memcpy(&gotBits, &got, sizeof got);
    if (want != want) {  // nan: any payload will do
        EXPECT_NE(got, got) << '"' << text << '"';
    } else {
        EXPECT_EQ(gotBits, wantBits) << '"' << text << '"';
    }
    EXPECT_EQ(gotEnd - text.c_str(), wantEnd - text.c_str()) << '"' << text << '"';
}

TEST(ParseNumberTest, ReadFloatMatchesStrtof)
{
    // Includes the edges of float precision: 16777216 is 2 to the 24th, and 16777217 is the first
    // whole number a float cannot hold. Broken exponents such as "1e+" must end after the 1, and
    // "00x1" after the second zero.
    const char* cases[] = {"0",
                           "-0",
                           "+0",
                           "-38.577",
                           "31.147,",
                           "0.1",
                           ".5",
                           "-.25",
                           "5.",
                           "5.e2",
                           "1e10",
                           "1e11",
                           "1e-10",
                           "3e-11",
                           "16777216",
                           "16777217",
                           "1.6777217",
                           "123456789",
                           "0.30000001",
                           "1e",
                           "1e+",
                           "2E-3}",
                           "7e0x",
                           "0x1A",
                           "-0x1p3",
                           "00x1",
                           " 1",
                           "\t-2",
                           "inf",
                           "-nan",
                           "",
                           "-",
                           "+-1",
                           ".",
                           "-.e5",
                           "1e400",
                           "1e-400",
                           "1e99999999999",
                           "3.4028235e38",
                           "1.17549435e-38",
                           "9.999999e9",
                           "0.000000000000000000000000000000000000000000001"};
    for (const char* text : cases) expectLikeStrtof(text);
}

TEST(ParseNumberTest, ReadFloatMatchesStrtofOnDecimals)
{
    // Decimals as the shape files write them, and wider: up to 9 digits, a point anywhere, some
    // with an exponent; most take the fast path, the rest strtof's.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 9);
        // May equal the digit count, in which case the loop never meets it and no point is
        // written. With three digits, 0 gives a form like .427, 1 gives 4.27 and 3 gives 427.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // One text in four gets an exponent from -15 to 15. The cast comes before the subtraction,
        // which would wrap round in unsigned arithmetic.
        if (random() % 4 == 0) text += "e" + std::to_string(static_cast<int>(random() % 31) - 15);
        expectLikeStrtof(text);
    }
}

}  // namespace
