#pragma once

#include <charconv>

namespace engine {

/// std::from_chars for a double (plain decimal or exponent notation, no leading space or '+'),
/// also on C++ libraries that lack the floating-point overload (the browser build's).
std::from_chars_result parseDouble(const char* first, const char* last, double& value);

/// The same through strtod, used where from_chars has no double overload; public for its tests.
std::from_chars_result parseDoubleWithStrtod(const char* first, const char* last, double& value);

}  // namespace engine
