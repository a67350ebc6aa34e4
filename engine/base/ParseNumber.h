#pragma once

#include <charconv>

namespace engine {

/// std::from_chars for a double (plain decimal or exponent notation, no leading space or '+'),
/// also on C++ libraries that lack the floating-point overload (the browser build's).
std::from_chars_result parseDouble(const char* first, const char* last, double& value);

/// std::strtof: the same value and the same end, for any text; plain decimals of up to 7 digits
/// and a power of ten up to 10 either way ("-38.577", "1e3") take a fast path, exact too (the
/// browser's strtof works through 128-bit soft floats).
float readFloat(const char* text, char** end);

/// The same through strtod, used where from_chars has no double overload; public for its tests.
std::from_chars_result parseDoubleWithStrtod(const char* first, const char* last, double& value);

}  // namespace engine
