#include "engine/base/ParseNumber.h"

#include <cerrno>
#include <cmath>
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
}  // namespace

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
