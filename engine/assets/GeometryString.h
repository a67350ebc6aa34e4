#pragma once

#include <optional>
#include <string_view>

#include "engine/base/MathTypes.h"

namespace engine {

/// Parses the brace notation of property lists: a point or size "{x,y}" and a rectangle
/// "{{x,y},{w,h}}". Spaces may surround every part; numbers may be integers or reals (with an
/// exponent, a leading sign). Anything else, including trailing text and non-finite numbers, is
/// rejected (nullopt), so a broken string never turns silently into zeros.
std::optional<Vec2> parsePointString(std::string_view text);
std::optional<Size> parseSizeString(std::string_view text);
std::optional<Rect> parseRectString(std::string_view text);

}  // namespace engine
