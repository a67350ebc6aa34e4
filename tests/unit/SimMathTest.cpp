// The simulation's own maths against the C library: exact special values, then sweeps over the
// ranges the ride uses with a bound in float ulp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "engine/simmath/SimMath.h"

namespace {

namespace sm = engine::simmath;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kPi = 3.14159265f;
constexpr int64_t kMaxUlp = 2;

/// Distance in representable floats; NaN against NaN is 0, NaN against a number is huge.
int64_t ulpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    // Turns the bits into an integer that rises with the float's value. Negative floats read as
    // negative integers that grow the wrong way, so they are mirrored: -0 has the bits of
    // INT32_MIN and maps to 0, just like +0, and the negative float nearest zero maps to -1. The
    // 64-bit result lets values as far apart as the two infinities be subtracted without overflow.
    auto ordered = [](float f) {
        int32_t i = 0;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

bool sameBits(float a, float b)
{
    // Stricter than == or a ulp distance of 0, both of which take -0 and +0 as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SimMathTest, SpecialValuesAreExact)
{
    struct Case {
        const char* what;
        float got;
        float want;
    };
    // exp 100 is past the largest float and becomes infinity, while exp -200 is below the smallest
    // and becomes 0. A negative base needs a whole exponent: an odd one keeps the minus sign, as
    // in -8, and an even one drops it.
    const Case cases[] = {
        {"sin 0", sm::sin(0.0f), 0.0f},
        {"sin -0", sm::sin(-0.0f), -0.0f},
        {"cos 0", sm::cos(0.0f), 1.0f},
        {"atan2 +0 +0", sm::atan2(0.0f, 0.0f), 0.0f},
        {"atan2 -0 +0", sm::atan2(-0.0f, 0.0f), -0.0f},
        {"atan2 +0 -0", sm::atan2(0.0f, -0.0f), kPi},
        {"atan2 -0 -1", sm::atan2(-0.0f, -1.0f), -kPi},
        {"atan2 1 0", sm::atan2(1.0f, 0.0f), kPi / 2.0f},
        {"atan2 -1 0", sm::atan2(-1.0f, 0.0f), -kPi / 2.0f},
        {"atan2 inf inf", sm::atan2(kInf, kInf), kPi / 4.0f},
        {"atan2 -inf -inf", sm::atan2(-kInf, -kInf), -3.0f * kPi / 4.0f},
        {"atan2 1 -inf", sm::atan2(1.0f, -kInf), kPi},
        {"atan2 1 1", sm::atan2(1.0f, 1.0f), kPi / 4.0f},
        {"asin 1", sm::asin(1.0f), kPi / 2.0f},
        {"asin -0", sm::asin(-0.0f), -0.0f},
        {"log 1", sm::log(1.0f), 0.0f},
        {"log 0", sm::log(0.0f), -kInf},
        {"log inf", sm::log(kInf), kInf},
        {"exp 0", sm::exp(0.0f), 1.0f},
        {"exp 1", sm::exp(1.0f), 2.71828183f},
        {"exp -inf", sm::exp(-kInf), 0.0f},
        {"exp 100", sm::exp(100.0f), kInf},
        {"exp -200", sm::exp(-200.0f), 0.0f},
        {"pow x 0", sm::pow(kNaN, 0.0f), 1.0f},
        {"pow 1 nan", sm::pow(1.0f, kNaN), 1.0f},
        {"pow 2 10", sm::pow(2.0f, 10.0f), 1024.0f},
        {"pow -2 3", sm::pow(-2.0f, 3.0f), -8.0f},
        {"pow -2 2", sm::pow(-2.0f, 2.0f), 4.0f},
        {"pow 4 0.5", sm::pow(4.0f, 0.5f), 2.0f},
        {"pow 0 2", sm::pow(0.0f, 2.0f), 0.0f},
        {"pow -0 3", sm::pow(-0.0f, 3.0f), -0.0f},
        {"pow 0 -1", sm::pow(0.0f, -1.0f), kInf},
        {"pow -0 -1", sm::pow(-0.0f, -1.0f), -kInf},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(c.got, c.want)) << c.what << ": " << c.got << " for " << c.want;
}

TEST(SimMathTest, OutsideTheDomainIsNaN)
{
    const float values[] = {sm::sin(kInf),   sm::cos(-kInf), sm::sin(kNaN), sm::atan2(kNaN, 1.0f), sm::asin(1.0001f),
                            sm::asin(-2.0f), sm::log(-1.0f), sm::exp(kNaN), sm::pow(-2.0f, 0.5f)};
    // NaN has many bit patterns, so this asks isnan() and does not compare bits.
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_TRUE(std::isnan(values[i])) << "case " << i;
}

TEST(SimMathTest, SweepsStayWithinTwoUlpOfTheLibrary)
{
    struct Sweep {
        const char* what;
        float from;
        float to;
        std::function<int64_t(float)> error;
    };
    // The parameter types pick the float overloads of the library functions, so both sides work in
    // float.
    auto unary = [](float (*ours)(float), float (*theirs)(float)) {
        return [=](float x) { return ulpDistance(ours(x), theirs(x)); };
    };
    // The exp range stays where results are normal finite floats: e^-87 is about 1.6e-38 and e^88
    // about 1.7e38.
    const Sweep sweeps[] = {
        {"sin", -1000.0f, 1000.0f, unary(sm::sin, std::sin)},
        {"cos", -1000.0f, 1000.0f, unary(sm::cos, std::cos)},
        {"asin", -1.0f, 1.0f, unary(sm::asin, std::asin)},
        {"log", 1e-6f, 1e6f, unary(sm::log, std::log)},
        {"exp", -87.0f, 88.0f, unary(sm::exp, std::exp)},
        // atan2 round a circle and along rays of every slope, as the road heights give it
        {"atan2 circle", -kPi, kPi,
         [](float a) {
             // A point at radius 3 and angle a, so the sweep passes through all four quadrants.
             // Both functions get the same rounded y and x, so rounding in the point itself does
             // not count as error.
             const float y = 3.0f * std::sin(a), x = 3.0f * std::cos(a);
             return ulpDistance(sm::atan2(y, x), std::atan2(y, x));
         }},
        {"atan2 slopes", -300.0f, 300.0f,
         [](float dh) { return ulpDistance(sm::atan2(dh, 32.0f), std::atan2(dh, 32.0f)); }},
        {"pow", 0.01f, 10.0f,
         [](float x) {
             const float y = 4.0f - x;  // exponents from -6 to 4 across the sweep
             return ulpDistance(sm::pow(x, y), std::pow(x, y));
         }},
    };
    constexpr int kSteps = 200000;
    for (const Sweep& s : sweeps) {
        // Only the worst error and its position are kept, so a failing sweep gives one message and
        // not up to 200001.
        int64_t worst = 0;
        float worstAt = s.from;
        for (int i = 0; i <= kSteps; ++i) {
            // log spacing for the log sweep, where the interesting part is near 0
            const float t = static_cast<float>(i) / kSteps;
            // Even steps from 1e-6 to 1e6 would be 5 apart and leave almost no samples below 1.
            // The geometric form gives 1e-6 * (1e12)^0.5 = 1 halfway, so half of them fall below
            // 1. The string_view makes this a comparison of text, not of pointers.
            const float x =
                std::string_view(s.what) == "log" ? s.from * std::pow(s.to / s.from, t) : s.from + (s.to - s.from) * t;
            const int64_t e = s.error(x);
            if (e > worst) {
                worst = e;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, kMaxUlp) << s.what << " at " << worstAt;
    }
}

TEST(SimMathTest, SincosGivesTheBitsOfSinAndCos)
{
    // Box2D's rotations take sincos, the game's own code sin and cos: one angle must give one answer.
    int differing = 0;
    float firstAt = 0.0f;
    auto check = [&](float x) {
        float s = 0.0f, c = 0.0f;
        sm::sincos(x, &s, &c);
        if (sameBits(s, sm::sin(x)) && sameBits(c, sm::cos(x))) return;
        // Each mismatch is counted, but only the first angle is kept for the message.
        if (differing++ == 0) firstAt = x;
    };
    for (float x : {0.0f, -0.0f, kPi / 4.0f, -kPi / 4.0f, kPi / 2.0f, kPi, 1e7f, -3e9f, 1e20f}) check(x);
    constexpr int kSteps = 200000;
    // Steps of 0.02 from -2000 to 2000, both ends included.
    for (int i = 0; i <= kSteps; ++i) check(-2000.0f + 4000.0f * static_cast<float>(i) / kSteps);
    EXPECT_EQ(differing, 0) << "first at " << firstAt;
}

TEST(SimMathTest, HugeAnglesStillGiveNumbersInRange)
{
    // Far past any angle a body reaches the phase is meaningless, but the answer stays a sine.
    for (float x : {1e7f, -3e9f, 1e20f, -3e38f}) {
        const float s = sm::sin(x), c = sm::cos(x);
        // A NaN would fail here too, since comparing it gives false, so the bound also shows that
        // a number came back.
        EXPECT_LE(std::fabs(s), 1.0f) << x;
        EXPECT_LE(std::fabs(c), 1.0f) << x;
    }
}

}  // namespace
