#include "SimMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Everything is evaluated in double and rounded to float once at the end: the series below are
// accurate to about 1e-16, so the float result is the correctly rounded one nearly always.

namespace engine {
namespace simmath {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2.0;
constexpr double kQuarterPi = kPi / 4.0;
// pi/2 in three parts (33 + 33 + 53 bits): k times either of the first two is exact for |k| < 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// Past 2^62 a float's spacing is 2^39 rad: the phase means nothing and the argument counts as 0.
constexpr double kReduceLimit = 4.611686018427387904e18;
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // low bits zero: k * hi exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLn2 = 6.93147180559945309417e-01;
constexpr double kSqrtHalf = 0.70710678118654752440;
constexpr double kTanEighthPi = 0.41421356237309504880;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isNaN(double x)
{
    return x != x;
}
bool signBit(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) != 0;
}
double absolute(double x)
{
    return x < 0.0 ? -x : x;
}

/// Nearest integer as a double, ties away from zero; |x| < 2^62.
double nearest(double x)
{
    return static_cast<double>(static_cast<int64_t>(x < 0.0 ? x - 0.5 : x + 0.5));
}

/// 2^k for k in the double range, built from the bits.
double powerOfTwo(int k)
{
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double r = 0.0;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

/// sin and cos of r in [-pi/4, pi/4], Taylor series to x^17 / x^18.
double sinKernel(double r)
{
    const double z = r * r;
    double p = 1.0 / 355687428096000.0;  // 1/17!
    const double coefficients[] = {-1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                                   -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0,        1.0};
    for (double c : coefficients) p = p * z + c;
    return p * r;
}

double cosKernel(double r)
{
    const double z = r * r;
    double p = 1.0 / 6402373705728000.0;  // 1/18!
    const double coefficients[] = {-1.0 / 20922789888000.0, 1.0 / 87178291200.0, -1.0 / 479001600.0, 1.0 / 3628800.0,
                                   -1.0 / 40320.0,          1.0 / 720.0,         -1.0 / 24.0,        0.5};
    for (double c : coefficients) p = p * z + c;
    return 1.0 - p * z;
}

/// r = x - k * pi/2 with |r| <= pi/4 (a little more past 2^20 rad), and k mod 4.
double reduce(double x, int* quadrant)
{
    if (absolute(x) <= kQuarterPi) {
        *quadrant = 0;
        return x;
    }
    if (absolute(x) >= kReduceLimit) {
        *quadrant = 0;
        return 0.0;
    }
    const double k = nearest(x * kTwoOverPi);
    *quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

/// Which of sin and cos a caller wants: each kernel costs as much as the rest of the work.
enum Want { kSin = 1, kCos = 2, kBoth = 3 };

/// sin and cos of x, only those in `want` written. Zero, the angle of every body that never turns
/// (the road, the rocks), skips the series: they would give exactly x and 1.
void sinCosD(double x, double* s, double* c, int want)
{
    if (x == 0.0) {
        *s = x;
        *c = 1.0;
        return;
    }
    if (isNaN(x) || absolute(x) == kInf) {
        *s = *c = kNaN;
        return;
    }
    int quadrant = 0;
    const double r = reduce(x, &quadrant);
    // The odd quadrants swap the kernels.
    const bool swapped = (quadrant & 1) != 0;
    const bool needSin = (want & (swapped ? kCos : kSin)) != 0;
    const bool needCos = (want & (swapped ? kSin : kCos)) != 0;
    const double sr = needSin ? sinKernel(r) : 0.0;
    const double cr = needCos ? cosKernel(r) : 0.0;
    switch (quadrant) {
    case 0:
        *s = sr;
        *c = cr;
        break;
    case 1:
        *s = cr;
        *c = -sr;
        break;
    case 2:
        *s = -sr;
        *c = -cr;
        break;
    default:
        *s = -cr;
        *c = sr;
        break;
    }
}

/// atan for |u| <= 0.2: the series to u^25.
double atanKernel(double u)
{
    const double z = u * u;
    double p = 1.0 / 25.0;
    for (int n = 23; n >= 1; n -= 2) p = p * -z + 1.0 / n;
    return p * u;
}

/// atan for t in [0, 1].
double atanUnit(double t)
{
    double offset = 0.0;
    if (t > kTanEighthPi) {
        offset = kQuarterPi;
        t = (t - 1.0) / (t + 1.0);
    }
    // Half the angle: atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), so |t| <= 0.2 for the series.
    const double half = t / (1.0 + std::sqrt(1.0 + t * t));
    return offset + 2.0 * atanKernel(half);
}

double atan2D(double y, double x)
{
    if (isNaN(x) || isNaN(y)) return kNaN;
    const bool negativeY = signBit(y);
    const bool negativeX = signBit(x);
    const double ay = absolute(y);
    const double ax = absolute(x);
    double a = 0.0;
    if (ay == 0.0) {
        a = negativeX ? kPi : 0.0;
    } else if (ax == 0.0) {
        a = kHalfPi;
    } else if (ax == kInf && ay == kInf) {
        a = negativeX ? 3.0 * kQuarterPi : kQuarterPi;
    } else if (ay > ax) {
        a = kHalfPi - atanUnit(ax / ay);
        if (negativeX) a = kPi - a;
    } else {
        a = atanUnit(ay / ax);
        if (negativeX) a = kPi - a;
    }
    return negativeY ? -a : a;
}

/// Natural logarithm of a double.
double logD(double x)
{
    if (isNaN(x) || x < 0.0) return kNaN;
    if (x == 0.0) return -kInf;
    if (x == kInf) return kInf;
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7ff);
    if (e == 0) {  // subnormal: scale it up into the normal range first
        return logD(x * powerOfTwo(54)) - 54.0 * kLn2;
    }
    e -= 1023;
    bits = (bits & 0x000fffffffffffffull) | (uint64_t{1023} << 52);
    double m = 0.0;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.0 / kSqrtHalf) {
        m *= 0.5;
        ++e;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.172: the series to s^25.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = 1.0 / 25.0;
    for (int n = 23; n >= 1; n -= 2) p = p * z + 1.0 / n;
    return e * kLn2Hi + (e * kLn2Lo + 2.0 * s * p);
}

double expD(double x)
{
    constexpr double kOverflow = 709.782712893384;
    constexpr double kUnderflow = -745.2;
    constexpr int kHalfRange = 1000;
    if (isNaN(x)) return kNaN;
    if (x > kOverflow) return kInf;
    if (x < kUnderflow) return 0.0;
    const double k = nearest(x / kLn2);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
    double p = 1.0;
    for (int n = 14; n >= 1; --n) p = p * r / n + 1.0;
    int scale = static_cast<int>(k);
    // 2^k in two steps where one power of two would leave the normal range.
    if (scale > kHalfRange) {
        p *= powerOfTwo(kHalfRange);
        scale -= kHalfRange;
    } else if (scale < -kHalfRange) {
        p *= powerOfTwo(-kHalfRange);
        scale += kHalfRange;
    }
    return p * powerOfTwo(scale);
}

bool isInteger(double y)
{
    return absolute(y) >= 4503599627370496.0 || y == nearest(y);
}  // 2^52
bool isOddInteger(double y)
{
    return absolute(y) < 9007199254740992.0 && y == nearest(y) && (static_cast<int64_t>(y) & 1) != 0;  // 2^53
}

}  // namespace

float sin(float x)
{
    double s = 0.0, c = 0.0;
    sinCosD(x, &s, &c, kSin);
    return static_cast<float>(s);
}

float cos(float x)
{
    double s = 0.0, c = 0.0;
    sinCosD(x, &s, &c, kCos);
    return static_cast<float>(c);
}

void sincos(float x, float* s, float* c)
{
    double sd = 0.0, cd = 0.0;
    sinCosD(x, &sd, &cd, kBoth);
    *s = static_cast<float>(sd);
    *c = static_cast<float>(cd);
}

float atan2(float y, float x)
{
    return static_cast<float>(atan2D(y, x));
}

float asin(float x)
{
    const double d = x;
    if (!(absolute(d) <= 1.0)) return static_cast<float>(kNaN);
    return static_cast<float>(atan2D(d, std::sqrt((1.0 - d) * (1.0 + d))));
}

float log(float x)
{
    return static_cast<float>(logD(x));
}

float exp(float x)
{
    return static_cast<float>(expD(x));
}

float pow(float x, float y)
{
    const double dx = x;
    const double dy = y;
    if (dy == 0.0 || dx == 1.0) return 1.0f;
    if (isNaN(dx) || isNaN(dy)) return static_cast<float>(kNaN);
    const bool odd = isOddInteger(dy);
    if (dx == 0.0) {
        const double magnitude = dy > 0.0 ? 0.0 : kInf;
        return static_cast<float>(odd && signBit(dx) ? -magnitude : magnitude);
    }
    if (dx < 0.0) {
        if (!isInteger(dy)) return static_cast<float>(kNaN);
        const double r = expD(dy * logD(-dx));
        return static_cast<float>(odd ? -r : r);
    }
    return static_cast<float>(expD(dy * logD(dx)));
}

}  // namespace simmath
}  // namespace engine
