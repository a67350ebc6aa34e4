/*
 * Turns untrusted text from clients into checked structures, or into false with a reason. The
 * parsers for tickets and runs share one path: size limit, JSON object, string members, then the
 * form of each field. Names are decoded code point by code point, and board limits go through the
 * same strict decimal reader as run ids. The output is reset at the start of a request parser and
 * may be partly filled after a refusal, so callers must look at the result first.
 */
#include "Requests.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace ranking {

namespace {

using nlohmann::json;

// Upper case is refused rather than folded, so the same bytes have just one accepted spelling and
// can be compared as text.
bool isLowerHex(const std::string& text, std::size_t length)
{
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

/// The next code point of `text` at `at`, advancing it; nullopt on malformed UTF-8 (overlong
/// forms and surrogates included).
std::optional<char32_t> nextCodePoint(const std::string& text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t point = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, below the 0x80 of
    // two-byte forms, and is refused as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) in the lead's place, or a lead of 0xF8 and above.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text; the loop below relies on this to stay inside it.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    at += length;
    return point;
}

/// Code points that make a name lie about what it shows, or break the line it sits on.
bool isForbiddenInName(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;       // control
    if (c == 0x00AD || c == 0x061C || c == 0x180E) return true;  // soft hyphen, Arabic mark, Mongolian separator
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E))
        return true;                                                // zero widths, marks, separators, embeddings
    if (c >= 0x2060 && c <= 0x206F) return true;                    // word joiner, isolates, invisible operators
    if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return true;   // byte order mark, annotations
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;  // private use
    // The mask drops the plane and the lowest bit, so the last two code points of each plane
    // match, 0x1FFFE and 0x1FFFF as well as 0xFFFE and 0xFFFF.
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;  // non-characters
    if (c >= 0xE0000 && c <= 0xE007F) return true;                            // tags
    return false;
}

// Tabs and line breaks are left out because checkName has already refused them as control
// characters.
bool isSpace(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F;
}

/// The object of a JSON body, or false with a reason.
bool parseObject(const std::string& body, json& out, std::string& reason)
{
    // Checked before parsing, so an oversized body costs no parse.
    if (body.size() > kMaxBodyBytes) {
        reason = "body too large";
        return false;
    }
    // The false turns exceptions off: bad JSON gives a discarded value, tested next.
    out = json::parse(body, nullptr, false);
    if (out.is_discarded()) {
        reason = "body is not JSON";
        return false;
    }
    if (!out.is_object()) {
        reason = "body is not a JSON object";
        return false;
    }
    return true;
}

/// A string member, or false with a reason (`required`: absent is refused too).
bool stringMember(const json& object, const char* name, std::optional<std::string>& out, std::string& reason)
{
    const auto found = object.find(name);
    // An explicit null counts as absent. Both succeed with `out` empty; requiredString is what
    // turns that into a refusal.
    if (found == object.end() || found->is_null()) {
        out.reset();
        return true;
    }
    if (!found->is_string()) {
        reason = std::string(name) + " is not a string";
        return false;
    }
    out = found->get<std::string>();
    return true;
}

bool requiredString(const json& object, const char* name, std::string& out, std::string& reason)
{
    std::optional<std::string> value;
    if (!stringMember(object, name, value, reason)) return false;
    if (!value) {
        reason = std::string(name) + " is missing";
        return false;
    }
    out = std::move(*value);
    return true;
}

}  // namespace

// Two hex digits a byte: 16 bytes make exactly 32 characters.
bool isKey(const std::string& text)
{
    return isLowerHex(text, kKeyBytes * 2);
}

bool isTicket(const std::string& text)
{
    return isLowerHex(text, kTicketBytes * 2);
}

bool checkName(const std::string& name, std::string& reason)
{
    if (name.empty()) {
        reason = "name is empty";
        return false;
    }
    // 80 bytes is 20 code points of four bytes, the longest UTF-8 form, so this cannot refuse a
    // valid name within the limit below. It bounds the decoding; 30 plain letters pass here and
    // fail on the count.
    if (name.size() > kMaxNameBytes) {
        reason = "name is too long";
        return false;
    }
    std::size_t at = 0;
    std::size_t points = 0;
    bool visible = false;
    while (at < name.size()) {
        const std::optional<char32_t> point = nextCodePoint(name, at);
        if (!point) {
            reason = "name is not UTF-8";
            return false;
        }
        if (isForbiddenInName(*point)) {
            reason = "name has a control or invisible character";
            return false;
        }
        // One code point that is not a space is enough; spaces around or between are kept as they
        // came.
        visible = visible || !isSpace(*point);
        ++points;
    }
    if (points > kMaxNameCodePoints) {
        reason = "name is longer than " + std::to_string(kMaxNameCodePoints) + " characters";
        return false;
    }
    if (!visible) {
        reason = "name is only spaces";
        return false;
    }
    return true;
}

bool parseTicketRequest(const std::string& body, TicketRequest& out, std::string& reason)
{
    out = TicketRequest{};
    // An empty body asks for the same as "{}" or a null key: a ticket without a known player.
    if (body.empty()) return true;
    json object;
    if (!parseObject(body, object, reason)) return false;
    if (!stringMember(object, "key", out.key, reason)) return false;
    if (out.key && !isKey(*out.key)) {
        reason = "key is malformed";
        return false;
    }
    return true;
}

bool parseRunSubmission(const std::string& body, RunSubmission& out, std::string& reason)
{
    out = RunSubmission{};
    json object;
    if (!parseObject(body, object, reason)) return false;
    // The || chain stops at the first refusal, so the reason names the first bad member in this
    // order.
    if (!requiredString(object, "ticket", out.ticket, reason) || !requiredString(object, "key", out.key, reason) ||
        !requiredString(object, "name", out.name, reason) ||
        !requiredString(object, "replay", out.replayText, reason)) {
        return false;
    }
    if (!isTicket(out.ticket)) {
        reason = "ticket is malformed";
        return false;
    }
    if (!isKey(out.key)) {
        reason = "key is malformed";
        return false;
    }
    if (!checkName(out.name, reason)) return false;
    std::string error;
    // Parsed after the short fields, so a bad ticket, key or name is refused before the costlier
    // work on the replay.
    if (!RunReplayParser::parse(out.replayText, "replay", out.replay, error)) {
        reason = "replay is malformed: " + error;
        return false;
    }
    if (!out.replay.rules.isNormal()) {
        // A replay says when it rode without rocks or on one piece: that is not the game ranked here.
        reason = "replay rides under changed rules (" + out.replay.rules.describe() + ")";
        return false;
    }
    // The limit is 216000 steps, 60 a second; a replay of exactly that many is still accepted.
    if (out.replay.steps > kMaxRunSteps) {
        reason = "replay is longer than an hour";
        return false;
    }
    return true;
}

bool parseRunId(const std::string& text, long long& id)
{
    // Eighteen digits stay below the largest long long, about 9.2 quintillion, so the conversion
    // cannot overflow. The test for a leading '0' refuses "0" as well as "007".
    if (text.empty() || text.size() > 18 || text[0] == '0') return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseBoardQuery(const std::optional<std::string>& limit, const std::optional<std::string>& around, BoardQuery& out,
                     std::string& reason)
{
    out = BoardQuery{};
    if (limit) {
        long long value = 0;
        // The run id reader already refuses zero, signs and leading zeros, so only the upper end
        // is left: "100" passes, "101" does not.
        if (!parseRunId(*limit, value) || value > kMaxBoardLimit) {
            reason = "limit must be 1 to " + std::to_string(kMaxBoardLimit);
            return false;
        }
        out.limit = static_cast<int>(value);
    }
    if (around) {
        if (!isKey(*around)) {
            reason = "around is not a key";
            return false;
        }
        out.aroundKey = *around;
    }
    return true;
}

}  // namespace ranking
