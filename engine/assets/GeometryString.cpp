/*
 * Parses points, sizes and rectangles written as braced number lists. One forward-moving Scanner
 * checks each bracket, comma and number in turn, and the first mismatch makes the whole parse
 * return nullopt. Spaces, tabs and line breaks are allowed between the parts, but other text after
 * the closing brace is refused.
 */
#include "engine/assets/GeometryString.h"

#include <charconv>
#include <cmath>

#include "engine/base/ParseNumber.h"

namespace engine {

namespace {

/// A cursor over the text; each step skips the spaces before what it reads.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Consumes the character only on a match; on a mismatch just the spaces are skipped.
    bool expect(char c)
    {
        skipSpaces();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    std::optional<float> number()
    {
        skipSpaces();
        // from_chars takes no leading '+'; skip one, but not one followed by another sign.
        if (pos_ + 1 < text_.size() && text_[pos_] == '+' && text_[pos_ + 1] != '-') ++pos_;
        double value = 0.0;
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        const auto [stop, error] = parseDouble(begin, end, value);
        if (error != std::errc()) return std::nullopt;
        const float narrowed = static_cast<float>(value);
        // The double may exceed what a float can hold: 1e39 becomes infinite when narrowed and is
        // refused.
        if (!std::isfinite(narrowed)) return std::nullopt;
        pos_ += static_cast<std::size_t>(stop - begin);
        return narrowed;
    }

    // Reads "{12, -3.5}" as x 12 and y -3.5. Each check short-circuits, so nothing is read past
    // the first mismatch.
    std::optional<Vec2> pair()
    {
        if (!expect('{')) return std::nullopt;
        const auto first = number();
        if (!first || !expect(',')) return std::nullopt;
        const auto second = number();
        if (!second || !expect('}')) return std::nullopt;
        return Vec2(*first, *second);
    }

    bool atEnd()
    {
        skipSpaces();
        return pos_ == text_.size();
    }

private:
    void skipSpaces()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Only a view: the caller's text must outlive the scanner.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Vec2> parsePointString(std::string_view text)
{
    Scanner scanner(text);
    const auto point = scanner.pair();
    // Without the atEnd test, "{1,2}x" would pass as a point.
    if (!point || !scanner.atEnd()) return std::nullopt;
    return point;
}

// A size has the same text form as a point. Signs are not checked, so negative sizes pass.
std::optional<Size> parseSizeString(std::string_view text)
{
    const auto pair = parsePointString(text);
    if (!pair) return std::nullopt;
    return Size(pair->x, pair->y);
}

// Two pairs inside an outer brace: "{{1,2},{30,40}}" gives origin 1, 2 and size 30 by 40. The
// inner pairs must not test for the end, as more text follows them.
std::optional<Rect> parseRectString(std::string_view text)
{
    Scanner scanner(text);
    if (!scanner.expect('{')) return std::nullopt;
    const auto origin = scanner.pair();
    if (!origin || !scanner.expect(',')) return std::nullopt;
    const auto size = scanner.pair();
    if (!size || !scanner.expect('}') || !scanner.atEnd()) return std::nullopt;
    return Rect(origin->x, origin->y, size->x, size->y);
}

}  // namespace engine
