/*
 * Converts a run replay between its text form and a list of touches. Reading goes line by line:
 * the parser checks size and bytes, the reader checks each line against what came before, and the
 * touches are built only once all lines are in. Writing groups the touches by step and stores the
 * finger as bits, with extra lines for steps that bits cannot express. Both directions rest on the
 * same alphabet, bit order and rule for when a step is extra, so a change to one side needs the
 * same change in the other.
 */
#include "Game/RunReplay.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kHeader = "# rolvena run 1";
constexpr std::size_t kFingerCharsPerLine = 64;
constexpr uint32_t kStepsPerChar = 6;
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kAlphabet: a character's value is its index there, so the ranges must follow the
// same order. Returns -1 for a character outside it.
int charValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}
// A replay whose end line names a reason missing from this list is refused, so a new crash rule
// has to be added here before its runs can be read back.
const char* const kReasons[] = {"front wheel down", "tipped over", "frame on road"};

/// The next space-separated word of `line` from `pos`; empty at the end.
std::string_view nextWord(std::string_view line, std::size_t& pos)
{
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

/// Plain decimal digits only: no sign, no spaces, no overflow, at most `maximum`.
template <typename T>
bool readNumber(std::string_view word, T maximum, T& out)
{
    // from_chars takes a minus sign for signed types, so the first character is checked for a
    // digit beforehand.
    if (word.empty() || word[0] < '0' || word[0] > '9') return false;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    // The end check refuses words such as "12a". A number above the maximum has already been
    // written to out by then, so callers must not use out after a false.
    return ec == std::errc() && end == word.data() + word.size() && out <= maximum;
}

// Holds what has been read so far while the lines arrive in order. It keeps references to the name
// and the replay, so both must outlive it.
class Reader {
public:
    Reader(const std::string& name, RunReplay& out) : name_(name), out_(out) {}

    bool line(std::string_view text, int number, std::string& error)
    {
        number_ = number;
        // The header must match exactly; even a trailing space is refused. Being handled first, it
        // is not skipped as a comment by the test below.
        if (number == 1)
            return text == kHeader ||
                   fail("not a run replay (first line must be \"" + std::string(kHeader) + "\")", error);
        if (text.empty() || text[0] == '#') return true;
        std::size_t pos = 0;
        const std::string_view key = nextWord(text, pos);
        if (key == "seed") return seed(text, pos, error);
        if (key == "rules") return rules(text, pos, error);
        if (key == "end") return end(text, pos, error);
        if (key == "finger") return finger(text, pos, error);
        if (key == "extra") return extra(text, pos, error);
        return fail("unknown line '" + std::string(key) + "'", error);
    }

    bool finish(int lines, std::string& error)
    {
        number_ = lines;
        if (lines == 0) return fail("empty file", error);
        if (!hasSeed_) return fail("no seed line", error);
        if (!hasEnd_) return fail("no end line", error);
        // Finger and extra lines are optional, and a run without them simply has no touches.
        // Building waits until here because an extra line may come after the finger bits it
        // overrides.
        buildTouches();
        return true;
    }

private:
    bool fail(const std::string& what, std::string& error) const
    {
        error = name_ + ":" + std::to_string(number_) + ": " + what;
        return false;
    }

    bool seed(std::string_view text, std::size_t pos, std::string& error)
    {
        if (hasSeed_) return fail("a second seed line", error);
        if (!readNumber(nextWord(text, pos), UINT32_MAX, out_.seed) || !nextWord(text, pos).empty()) {
            return fail("seed must be one number from 0 to 4294967295", error);
        }
        hasSeed_ = true;
        return true;
    }

    bool rules(std::string_view text, std::size_t pos, std::string& error)
    {
        if (hasRules_) return fail("a second rules line", error);
        hasRules_ = true;
        RunReplay::Rules& rules = out_.rules;
        bool any = false;
        // The flag is set only after a word has been accepted, so a bare "rules" line leaves it
        // false and is refused below.
        for (std::string_view word = nextWord(text, pos); !word.empty(); word = nextWord(text, pos), any = true) {
            // The default value doubles as "not seen yet": a second no-rocks or a second piece
            // fails its condition and falls through to the error.
            if (word == "no-rocks" && rules.rocks) {
                rules.rocks = false;
            } else if (word == "piece" && rules.piece == 0) {
                // Zero is refused because it stands for the normal draw of pieces, and would also
                // let a second piece word through.
                if (!readNumber(nextWord(text, pos), RunReplayParser::kPieces, rules.piece) || rules.piece == 0)
                    return fail("rules: piece must be from 1 to " + std::to_string(RunReplayParser::kPieces), error);
            } else {
                return fail("rules: '" + std::string(word) + "' is not no-rocks or piece N, once each", error);
            }
        }
        if (!any) return fail("rules: empty (the normal rules need no line)", error);
        return true;
    }

    bool end(std::string_view text, std::size_t pos, std::string& error)
    {
        if (hasEnd_) return fail("a second end line", error);
        // Zero steps are refused. The finger and extra lines are checked against this count, which
        // is why the end line must precede them.
        if (!readNumber(nextWord(text, pos), RunReplayParser::kMaxSteps, out_.steps) || out_.steps == 0) {
            return fail("end: steps must be from 1 to " + std::to_string(RunReplayParser::kMaxSteps), error);
        }
        if (!readNumber(nextWord(text, pos), static_cast<long long>(RunReplayParser::kMaxSteps), out_.metres)) {
            return fail("end: metres must be a whole number from 0", error);
        }
        while (pos < text.size() && text[pos] == ' ') ++pos;
        // Reasons contain spaces, so the rest of the line is taken whole; a trailing space makes
        // the reason unknown.
        out_.reason = std::string(text.substr(pos));
        if (!isRunEndReason(out_.reason)) return fail("end: unknown reason '" + out_.reason + "'", error);
        hasEnd_ = true;
        return true;
    }

    bool finger(std::string_view text, std::size_t pos, std::string& error)
    {
        if (!hasEnd_) return fail("finger before the end line", error);
        const std::string_view chars = nextWord(text, pos);
        if (chars.empty() || !nextWord(text, pos).empty()) return fail("finger: one word of step bits expected", error);
        for (char c : chars) {
            const int value = charValue(c);
            if (value < 0) return fail(std::string("finger: '") + c + "' is not a step character", error);
            // The step counter runs on across finger lines, lowest bit first. 'G' has the value 6,
            // binary 000110, so as the first character it puts the finger down at steps 1 and 2
            // and up at 0, 3, 4 and 5.
            for (uint32_t bit = 0; bit < kStepsPerChar; ++bit, ++fingerStep_) {
                const bool down = (value >> bit) & 1;
                // The last character usually has bits left over past the final step. They must be
                // zero and are not stored, so the bits kept never outnumber the steps.
                if (fingerStep_ >= out_.steps) {
                    if (down) return fail("finger: down after the end", error);
                    continue;
                }
                fingers_.push_back(down);
            }
        }
        return true;
    }

    bool extra(std::string_view text, std::size_t pos, std::string& error)
    {
        if (!hasEnd_) return fail("extra before the end line", error);
        uint32_t step = 0;
        if (!readNumber(nextWord(text, pos), RunReplayParser::kMaxSteps, step) || step >= out_.steps) {
            return fail("extra: step must be a number below the end's " + std::to_string(out_.steps), error);
        }
        // Strictly rising steps let buildTouches walk the extras with a single index, and they
        // rule out two lines for one step.
        if (!extras_.empty() && step <= extras_.back().first) return fail("extra: steps out of order", error);
        if (extras_.size() >= RunReplayParser::kMaxExtras) {
            return fail("more than " + std::to_string(RunReplayParser::kMaxExtras) + " extra lines", error);
        }
        const std::string_view kinds = nextWord(text, pos);
        // At least one touch is required, since buildTouches reads the last one to learn where the
        // finger ended up.
        if (kinds.empty() || kinds.size() > RunReplayParser::kMaxExtraTouches || !nextWord(text, pos).empty() ||
            kinds.find_first_not_of("du") != std::string_view::npos) {
            return fail(
                "extra: touches must be up to " + std::to_string(RunReplayParser::kMaxExtraTouches) + " of d and u",
                error);
        }
        extras_.emplace_back(step, std::string(kinds));
        return true;
    }

    /// The touches: the finger's changes step by step, the extra steps as they are written.
    void buildTouches()
    {
        bool down = false;
        std::size_t extra = 0;
        for (uint32_t step = 0; step < out_.steps; ++step) {
            // An extra step replaces its finger bit altogether. With "extra 10 du" and the finger
            // up around it, step 10 gets a press and a release, and step 11 compares with up and
            // adds nothing.
            if (extra < extras_.size() && extras_[extra].first == step) {
                for (char kind : extras_[extra].second) out_.touches.push_back({step, kind == 'd'});
                down = extras_[extra].second.back() == 'd';
                ++extra;
                continue;
            }
            // Steps beyond the last finger character count as up, so a finger still down there
            // gets a release.
            const bool now = step < fingers_.size() && fingers_[step];
            if (now != down) out_.touches.push_back({step, now});
            down = now;
        }
    }

    const std::string& name_;
    RunReplay& out_;
    int number_ = 0;
    bool hasSeed_ = false;
    bool hasRules_ = false;
    bool hasEnd_ = false;
    uint32_t fingerStep_ = 0;
    std::vector<bool> fingers_;  // by step
    std::vector<std::pair<uint32_t, std::string>> extras_;
};

}  // namespace

bool isRunEndReason(const std::string& reason)
{
    for (const char* known : kReasons) {
        if (reason == known) return true;
    }
    return false;
}

std::string RunReplay::Rules::describe() const
{
    if (isNormal()) return "normal";
    std::string text = rocks ? "" : "no rocks";
    // The comma appears only after "no rocks"; piece 5 with rocks on gives "piece 5".
    if (piece != 0) text += (text.empty() ? "piece " : ", piece ") + std::to_string(piece);
    return text;
}

// Expects the touches sorted by step, since those of one step are gathered from neighbours. The
// end line is written before the finger and extra lines because the reader insists on that order.
std::string RunReplay::format() const
{
    std::string text = std::string(kHeader) + "\nseed " + std::to_string(seed) + "\n";
    if (!rules.isNormal()) {
        text += "rules";
        if (!rules.rocks) text += " no-rocks";
        if (rules.piece != 0) text += " piece " + std::to_string(rules.piece);
        text += "\n";
    }
    text += "end " + std::to_string(steps) + " " + std::to_string(metres) + " " + reason + "\n";
    std::vector<bool> fingers(steps, false);
    std::string extras;
    bool down = false;
    for (std::size_t i = 0; i < touches.size();) {
        const uint32_t step = touches[i].step;
        std::size_t end = i;
        while (end < touches.size() && touches[end].step == step) ++end;
        // One touch that changes the finger is what the bits say; anything else is written out.
        if (end - i != 1 || touches[i].down == down) {
            extras += "extra " + std::to_string(step) + " ";
            for (std::size_t k = i; k < end; ++k) extras += touches[k].down ? 'd' : 'u';
            extras += "\n";
        }
        down = touches[end - 1].down;
        // The finger holds its state until the next touched step, or to the end of the run after
        // the last one.
        for (uint32_t s = step; s < steps && (end == touches.size() || s < touches[end].step); ++s) fingers[s] = down;
        i = end;
    }
    std::string line;
    for (uint32_t first = 0; first < steps; first += kStepsPerChar) {
        int value = 0;
        // Eight steps with the finger down at 1 and 2 give the value 6 and then 0, written "GA";
        // the unused high bits of the last character stay zero, as the reader demands.
        for (uint32_t bit = 0; bit < kStepsPerChar && first + bit < steps; ++bit) value |= fingers[first + bit] << bit;
        line += kAlphabet[value];
        if (line.size() == kFingerCharsPerLine) {
            text += "finger " + line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) text += "finger " + line + "\n";
    return text + extras;
}

bool RunReplayParser::parse(const std::string& text, const std::string& name, RunReplay& out, std::string& error)
{
    // Clears leftovers from an earlier use. After a refusal the replay may be partly filled, so
    // only a true result makes it usable.
    out = RunReplay{};
    Reader reader(name, out);
    if (text.size() > kMaxBytes) {
        error = name + ":0: larger than " + std::to_string(kMaxBytes / 1024) + " KB, not a run replay";
        return false;
    }
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++number;
        std::size_t stop = text.find('\n', start);
        // A last line without a newline still counts as a line.
        if (stop == std::string::npos) stop = text.size();
        std::string_view line(text.data() + start, stop - start);
        // The carriage return of a Windows line ending goes before the byte check, which would
        // refuse it as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = stop + 1;
        // Runs before the reader sees the line, so the words it quotes in errors are printable.
        // Tabs are refused too.
        for (char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
                error = name + ":" + std::to_string(number) + ": binary or non-ASCII byte";
                return false;
            }
        }
        if (line.size() > kMaxLineBytes) {
            error =
                name + ":" + std::to_string(number) + ": line longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        if (!reader.line(line, number, error)) return false;
    }
    return reader.finish(number, error);
}

bool RunReplayParser::load(const std::string& path, RunReplay& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ":0: cannot read";
        return false;
    }
    std::string text;
    char buffer[4096];
    // The last block is usually short, which makes read fail though bytes arrived; gcount keeps
    // them from being dropped.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The text is then just over the limit, and parse refuses it by its size.
        if (text.size() > kMaxBytes) break;  // never read a huge file whole
    }
    return parse(text, path, out, error);
}
