#pragma once

#include <string>
#include <string_view>

/// UTF-8 to UTF-16 for Java strings, safe on any bytes: each maximal invalid subsequence becomes
/// one U+FFFD (the Unicode recommended practice), characters outside the BMP become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view utf8);
