#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Value.h"

namespace engine {

/// Reads an XML property list (dict, array, string, integer, real, true, false, date, data).
/// Malformed, truncated or unknown content gives a null Value and one log line naming `sourceName`
/// and, where known, the line; it never reads outside `data`.
Value readPlist(const char* data, std::size_t size, const std::string& sourceName);

}  // namespace engine
