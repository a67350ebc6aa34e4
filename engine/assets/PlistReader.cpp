/*
 * Turns XML property list text into a tree of Values in two stages: pugixml parses the bytes, then
 * a recursive converter walks the elements. A converter step that meets a problem stores a message
 * and a byte offset and returns false, and its callers return at once, so the first problem is the
 * one kept. The offset is then turned into a line number for the log, and a null Value goes back.
 * A container is stored in its output only after all its children have converted.
 */
#include "engine/assets/PlistReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/base/ParseNumber.h"

namespace engine {

namespace {

constexpr const char* kLogTag = "assets";
// Nesting beyond this is refused: the conversion recurses, and a hostile file must not
// exhaust the stack. Real property lists nest a handful of levels.
constexpr int kMaxDepth = 64;
// Element names quoted in log lines are cut to this many bytes.
constexpr std::size_t kMaxQuotedName = 40;

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string quoted(const char* name)
{
    std::string text(name, strnlen(name, kMaxQuotedName));
    return "<" + text + ">";
}

int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

/// Decodes base64, ignoring whitespace; '=' ends the data.
bool decodeBase64(std::string_view text, std::string& out)
{
    // bits gathers six bits per digit and bitCount says how many low bits are still unwritten. For
    // "TWFu", T is 19 and W is 22, giving 1238 with 12 bits; shifting right by 4 yields 77, the
    // byte 'M', and 4 bits wait for the next digit. Older bits above them are cut off by the 0xFF
    // mask.
    unsigned int bits = 0;
    int bitCount = 0;
    bool ended = false;
    for (const char c : text) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        const int digit = base64Digit(c);
        // More '=' or whitespace may follow the first '=', but a further digit makes the data
        // malformed.
        if (digit < 0 || ended) return false;
        bits = (bits << 6) | static_cast<unsigned int>(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<char>((bits >> bitCount) & 0xFFu));
        }
    }
    // Up to six leftover bits are dropped and no padding is demanded, so "TQ" and "TQ==" both give
    // "M".
    return true;
}

/// Turns the XML tree into Values; stops at the first problem and remembers it.
class Converter {
public:
    bool convert(pugi::xml_node node, int depth, Value& out)
    {
        // The root value is level 1, so level 64 still converts and level 65 is refused.
        if (depth > kMaxDepth) return fail(node, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        const std::string_view name = node.name();
        if (name == "dict") return convertDict(node, depth, out);
        if (name == "array") return convertArray(node, depth, out);
        if (name == "true" || name == "false") return convertBool(node, name == "true", out);
        std::string text;
        // Containers and booleans are handled above because they check their own children. From
        // here on the element must be a leaf, and collectText refuses elements inside it.
        if (!collectText(node, text)) return false;
        if (name == "string") {
            out = Value(std::move(text));
            return true;
        }
        if (name == "integer") return convertInteger(node, text, out);
        if (name == "real") return convertReal(node, text, out);
        if (name == "date") {
            out = Value(std::string(trim(text)));
            return true;
        }
        if (name == "data") {
            std::string bytes;
            if (!decodeBase64(text, bytes)) return fail(node, "bad base64 in <data>");
            out = Value(std::move(bytes));
            return true;
        }
        return fail(node, "unknown element " + quoted(node.name()));
    }

    /// The one value inside <plist>.
    bool convertRoot(pugi::xml_node plist, Value& out)
    {
        pugi::xml_node value;
        for (pugi::xml_node child : plist.children()) {
            if (isBlankText(child)) continue;
            if (child.type() != pugi::node_element) return fail(child, "text inside <plist>");
            if (value) return fail(child, "more than one value inside <plist>");
            value = child;
        }
        if (!value) return fail(plist, "empty <plist>");
        return convert(value, 1, out);
    }

    // Returns false so that callers can record a problem and leave in one statement. It overwrites
    // what was stored before, so a caller must not carry on after it.
    bool fail(pugi::xml_node node, std::string what)
    {
        what_ = std::move(what);
        offset_ = node.offset_debug();
        return false;
    }

    const std::string& what() const { return what_; }
    ptrdiff_t offset() const { return offset_; }

private:
    // Tells which nodes a container may skip. A CDATA section does not count as blank even if it
    // holds only spaces, so it is refused between elements.
    static bool isBlankText(pugi::xml_node node)
    {
        const auto type = node.type();
        if (type == pugi::node_comment || type == pugi::node_pi) return true;
        return type == pugi::node_pcdata && trim(node.value()).empty();
    }

    bool convertDict(pugi::xml_node node, int depth, Value& out)
    {
        ValueMap map;
        // Holds the key element still waiting for its value; a null node means that a key is
        // expected next.
        pugi::xml_node key;
        for (pugi::xml_node child : node.children()) {
            if (isBlankText(child)) continue;
            if (child.type() != pugi::node_element) return fail(child, "text inside <dict>");
            if (!key) {
                if (std::string_view(child.name()) != "key")
                    return fail(child, "expected <key>, found " + quoted(child.name()));
                key = child;
                continue;
            }
            std::string keyText;
            if (!collectText(key, keyText)) return false;
            // Whatever element follows a key is tried as its value, so two key elements in a row
            // fail in convert.
            Value value;
            if (!convert(child, depth + 1, value)) return false;
            // When a key occurs twice, the later value replaces the earlier one.
            map.insert_or_assign(std::move(keyText), std::move(value));
            key = pugi::xml_node();
        }
        if (key)
            return fail(key, "key \"" + std::string(key.child_value()).substr(0, kMaxQuotedName) + "\" has no value");
        out = Value(std::move(map));
        return true;
    }

    bool convertArray(pugi::xml_node node, int depth, Value& out)
    {
        ValueVector vector;
        for (pugi::xml_node child : node.children()) {
            if (isBlankText(child)) continue;
            if (child.type() != pugi::node_element) return fail(child, "text inside <array>");
            Value value;
            if (!convert(child, depth + 1, value)) return false;
            vector.push_back(std::move(value));
        }
        out = Value(std::move(vector));
        return true;
    }

    bool convertBool(pugi::xml_node node, bool value, Value& out)
    {
        for (pugi::xml_node child : node.children()) {
            if (!isBlankText(child)) return fail(node, "content inside " + quoted(node.name()));
        }
        out = Value(value);
        return true;
    }

    /// from_chars takes no leading '+': drop one, unless a '-' follows it ("+-1" stays an error).
    static std::string_view withoutPlus(std::string_view text)
    {
        // The size test keeps a lone "+" as it is, which from_chars then rejects as no number.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
        return text;
    }

    bool convertInteger(pugi::xml_node node, std::string_view text, Value& out)
    {
        text = withoutPlus(trim(text));
        int64_t value = 0;
        // from_chars stops at the first character it cannot use, so end is compared with the end
        // of the text: "12px" parses as 12 but is refused. A value beyond int64_t comes back as an
        // error, not clipped.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return fail(node, "bad <integer> \"" + std::string(text.substr(0, kMaxQuotedName)) + "\"");
        out = Value(value);
        return true;
    }

    bool convertReal(pugi::xml_node node, std::string_view text, Value& out)
    {
        text = withoutPlus(trim(text));
        double value = 0.0;
        const auto [end, error] = parseDouble(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return fail(node, "bad <real> \"" + std::string(text.substr(0, kMaxQuotedName)) + "\"");
        out = Value(value);
        return true;
    }

    /// The text of a leaf element: its character data and CDATA sections joined.
    bool collectText(pugi::xml_node node, std::string& out)
    {
        // Nothing is trimmed here: strings and keys keep their outer spaces, while numbers and
        // dates are trimmed by the callers. A comment in the middle splits the text into two
        // nodes, which are joined again, so "a", a comment and "b" give "ab".
        for (pugi::xml_node child : node.children()) {
            const auto type = child.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                out += child.value();
            } else if (type == pugi::node_element) {
                return fail(child, "unexpected " + quoted(child.name()) + " inside " + quoted(node.name()));
            }
        }
        return true;
    }

    std::string what_;
    ptrdiff_t offset_ = -1;
};

int lineAt(const char* data, std::size_t size, ptrdiff_t offset)
{
    // The offset is held between 0 and size, so the count stays inside the buffer.
    const std::size_t end = std::min(size, static_cast<std::size_t>(std::max<ptrdiff_t>(offset, 0)));
    return 1 + static_cast<int>(std::count(data, data + end, '\n'));
}

// Gives a null Value, so readPlist can log and return in one statement. data is read only when
// offset is 0 or more, which is why the call for an empty file may pass a null pointer with -1.
Value reportFailure(const std::string& sourceName, const std::string& what, const char* data, std::size_t size,
                    ptrdiff_t offset)
{
    if (offset < 0) {
        log(LogPriority::Error, kLogTag, "plist %s: %s", sourceName.c_str(), what.c_str());
    } else {
        log(LogPriority::Error, kLogTag, "plist %s: %s (line %d)", sourceName.c_str(), what.c_str(),
            lineAt(data, size, offset));
    }
    return Value();
}

}  // namespace

Value readPlist(const char* data, std::size_t size, const std::string& sourceName)
{
    if (data == nullptr || size == 0) return reportFailure(sourceName, "empty file", data, 0, -1);
    pugi::xml_document document;
    // Whitespace-only text is kept when it is an element's only content, so "<string> </string>"
    // keeps its space; between elements it is dropped.
    const unsigned int options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    // load_buffer parses its own copy, so data is still unchanged when reportFailure counts
    // newlines in it.
    const pugi::xml_parse_result parsed = document.load_buffer(data, size, options);
    if (!parsed) return reportFailure(sourceName, parsed.description(), data, size, parsed.offset);

    Converter converter;
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "plist") {
        converter.fail(root, "root element " + quoted(root.name()) + " is not <plist>");
        return reportFailure(sourceName, converter.what(), data, size, converter.offset());
    }
    Value value;
    if (!converter.convertRoot(root, value))
        return reportFailure(sourceName, converter.what(), data, size, converter.offset());
    return value;
}

}  // namespace engine
