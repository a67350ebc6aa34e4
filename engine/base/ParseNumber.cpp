#include "engine/base/ParseNumber.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace engine {

namespace {
bool startsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}
bool isHexMark(char c)
{
    return c == 'x' || c == 'X';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A float holds every whole number up to 2^24 and every power of ten up to 10^10 exactly, so
// one multiplication or division of the two is the correctly rounded value, as strtof's is.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must round to float");
constexpr uint32_t kExactSignificand = 1u << 24;
constexpr int kExactPower = 10;
constexpr float kPowersOfTen[kExactPower + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int kExponentCap = 100000;  // far past any float; keeps the sum from overflowing
}  // namespace

float readFloat(const char* text, char** end)
{
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t significand = 0;
    int exponent = 0;
    bool digits = false;
    for (; isDigit(*p); ++p) {
        digits = true;
        significand = significand * 10 + static_cast<uint64_t>(*p - '0');
        if (significand > kExactSignificand) return std::strtof(text, end);
    }
    if (*p == '.') {
        for (++p; isDigit(*p); ++p) {
            digits = true;
            significand = significand * 10 + static_cast<uint64_t>(*p - '0');
            --exponent;
            if (significand > kExactSignificand) return std::strtof(text, end);
        }
    }
    // Space, hexadecimal, inf and nan are strtof's to read.
    if (!digits || isHexMark(*p)) return std::strtof(text, end);
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const bool down = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        if (isDigit(*q)) {  // else the 'e' is not part of the number
            int power = 0;
            for (; isDigit(*q); ++q) power = std::min(power * 10 + (*q - '0'), kExponentCap);
            exponent += down ? -power : power;
            p = q;
        }
    }
    if (exponent < -kExactPower || exponent > kExactPower) return std::strtof(text, end);
    float value = static_cast<float>(significand);
    value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
    if (end) *end = const_cast<char*>(p);
    return negative ? -value : value;
}

// strtod reads what from_chars reads, plus leading space, '+' and hexadecimal: those are refused.
// The browser's C library has only the "C" locale, so the decimal point is always '.'.
std::from_chars_result parseDoubleWithStrtod(const char* first, const char* last, double& value)
{
    if (first == last || !startsNumber(*first)) return {first, std::errc::invalid_argument};
    const std::string text(first, last);
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    if (sign == text.size() || !startsNumber(text[sign]) || text[sign] == '-') {
        return {first, std::errc::invalid_argument};
    }
    if (text.size() > sign + 1 && text[sign] == '0' && isHexMark(text[sign + 1])) {
        value = sign ? -0.0 : 0.0;  // from_chars reads the "0" and stops at the 'x'
        return {first + sign + 1, std::errc()};
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // Like from_chars: beyond the range either way is an error; a tiny but non-zero result is not.
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0.0)) return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc()};
}

std::from_chars_result parseDouble(const char* first, const char* last, double& value)
{
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    return parseDoubleWithStrtod(first, last, value);
#endif
}

}  // namespace engine
