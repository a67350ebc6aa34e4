#include "Platform/Utf16.h"

#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr uint32_t kFirstSupplementary = 0x10000;
constexpr char16_t kHighSurrogate = 0xD800;
constexpr char16_t kLowSurrogate = 0xDC00;

struct Lead {
    int continuations;  // bytes that must follow
    uint32_t bits;      // code point bits carried by the lead byte
    uint8_t low;        // valid range of the first continuation byte
    uint8_t high;
};

// Table 3-7 of the Unicode standard: the second byte's range excludes overlongs, surrogates and
// values above U+10FFFF. continuations = -1: the byte can never start a character.
Lead classify(uint8_t byte)
{
    if (byte < 0x80) return {0, byte, 0, 0};
    if (byte < 0xC2) return {-1, 0, 0, 0};
    if (byte < 0xE0) return {1, byte & 0x1Fu, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0xD, 0x80, 0x9F};
    if (byte < 0xF0) return {2, byte & 0x0Fu, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0, 0x90, 0xBF};
    if (byte < 0xF4) return {3, byte & 0x07u, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 4, 0x80, 0x8F};
    return {-1, 0, 0, 0};
}

void append(std::u16string& out, uint32_t codePoint)
{
    if (codePoint < kFirstSupplementary) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= kFirstSupplementary;
    out.push_back(static_cast<char16_t>(kHighSurrogate + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(kLowSurrogate + (codePoint & 0x3FFu)));
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        Lead lead = classify(static_cast<uint8_t>(utf8[i++]));
        if (lead.continuations < 0) {
            out.push_back(kReplacement);
            continue;
        }
        uint32_t codePoint = lead.bits;
        int taken = 0;
        while (taken < lead.continuations && i < utf8.size()) {
            auto byte = static_cast<uint8_t>(utf8[i]);
            bool valid = taken == 0 ? (byte >= lead.low && byte <= lead.high) : (byte >= 0x80 && byte <= 0xBF);
            if (!valid) break;
            codePoint = (codePoint << 6) | (byte & 0x3Fu);
            ++taken;
            ++i;
        }
        // A truncated sequence is replaced once; the byte that broke it starts afresh.
        if (taken < lead.continuations) {
            out.push_back(kReplacement);
        } else {
            append(out, codePoint);
        }
    }
    return out;
}
