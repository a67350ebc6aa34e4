/*
 * Turns the arguments into CommandLineOptions by way of one table, whose rows hold a flag's name,
 * its value's name, its help text and a setter. The parser looks each argument up there and runs
 * the setter, and the usage text is built from the same rows, so a new row is both accepted and
 * documented. Errors travel as strings, an empty one meaning success, and the parser puts the
 * flag's name in front of a setter's message. Rules that span several flags live in two separate
 * checks, which read the filled options and so belong after a successful parse.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace {

// A headless frame is only memory: beyond this it is a typo, not a phone.
constexpr int kMaxHeadlessSide = 4096;

using Setter = std::function<std::string(CommandLineOptions&, const std::string& value)>;

// One row of the table. The setter gets an empty string when valueName is nullptr, stores what it
// reads in the options, and returns "" or a message without the flag's name.
struct Flag {
    const char* name;
    const char* valueName;  // nullptr: the flag takes no value
    const char* help;
    Setter set;
};

// Signs are refused up front because strtoull accepts a minus and wraps the result round to a huge
// number. `out` changes only on success.
std::string parseCount(const std::string& text, uint64_t& out)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return "not a whole number: '" + text + "'";
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // `end` points at the first character not read: for "10x" that is the x, so trailing text is
    // refused and not dropped.
    if (errno != 0 || *end != '\0') return "not a whole number: '" + text + "'";
    out = value;
    return "";
}

// `minimum` must not be negative, since it is cast to an unsigned type for the comparison; the
// callers pass 0, 1 or 64.
std::string parseInt(const std::string& text, int minimum, int maximum, int& out)
{
    uint64_t value = 0;
    if (std::string error = parseCount(text, value); !error.empty()) return error;
    // Compared in 64 bits before narrowing: 4294967297 cast to int first would typically become 1
    // and pass as valid.
    if (value < static_cast<uint64_t>(minimum) || value > static_cast<uint64_t>(maximum)) {
        return "must be from " + std::to_string(minimum) + " to " + std::to_string(maximum);
    }
    out = static_cast<int>(value);
    return "";
}

// "640x960" splits at the first x into 640 and 960. In "640x960x2" the second part is "960x2",
// which parseCount refuses. The width is already stored when the height fails, so the options are
// not to be used after an error.
std::string parseWindowSize(const std::string& text, CommandLineOptions& o)
{
    const auto x = text.find('x');
    if (x == std::string::npos) return "not a size WxH: '" + text + "'";
    if (std::string error = parseInt(text.substr(0, x), 64, 16384, o.windowWidth); !error.empty()) return error;
    return parseInt(text.substr(x + 1), 64, 16384, o.windowHeight);
}

std::string needsPath(const std::string& value, std::string& out)
{
    if (value.empty()) return "needs a file name";
    out = value;
    return "";
}

// The order of the rows is the order of the help text. Names must be unique, as the lookup stops
// at the first match.
const Flag kFlags[] = {
    {"--window", "WxH", "window (or headless frame) size in pixels, e.g. 640x960",
     [](CommandLineOptions& o, const std::string& v) { return parseWindowSize(v, o); }},
    {"--autopilot", "SKILL", "let the autopilot play: expert or novice",
     [](CommandLineOptions& o, const std::string& v) {
         if (v != "expert" && v != "novice") return "expert or novice, not '" + v + "'";
         o.autopilot = v;
         // A lambda without a declared return type needs the same type from each return, so
         // success is an empty std::string here and not a bare "".
         return std::string();
     }},
    {"--runs", "K", "runs the autopilot rides before quitting (default 1)",
     [](CommandLineOptions& o, const std::string& v) {
         // The default of runs is also 1, so this mark is the only way for checkCommandLine to
         // tell "--runs 1" from no flag at all.
         o.runsGiven = true;
         return parseInt(v, 1, 1000000, o.runs);
     }},
    {"--seed", "S", "seed of the road and rocks (default 1)",
     [](CommandLineOptions& o, const std::string& v) {
         int seed = 0;
         // The limit is the largest int, because parseInt works through an int although the seed
         // is kept as 32 unsigned bits.
         if (std::string error = parseInt(v, 0, 2147483647, seed); !error.empty()) return error;
         o.seed = static_cast<uint32_t>(seed);
         o.seedGiven = true;
         return std::string();
     }},
    {"--no-rocks", nullptr, "lay no rocks (to judge the road alone)",
     [](CommandLineOptions& o, const std::string&) {
         o.noRocks = true;
         return std::string();
     }},
    {"--piece", "N", "lay only piece N (1-30) after the first pieces (to judge one piece)",
     [](CommandLineOptions& o, const std::string& v) { return parseInt(v, 1, 30, o.piece); }},
    {"--record", "FILE", "write every run's seed and touches to FILE",
     [](CommandLineOptions& o, const std::string& v) { return needsPath(v, o.recordPath); }},
    {"--replay", "FILE", "play back the seeds and touches of FILE",
     [](CommandLineOptions& o, const std::string& v) { return needsPath(v, o.replayPath); }},
    {"--verify", "FILE", "re-ride the run replay FILE headless and check where it ends",
     [](CommandLineOptions& o, const std::string& v) { return needsPath(v, o.verifyPath); }},
    {"--export-best", "FILE", "write the best run's replay to FILE",
     [](CommandLineOptions& o, const std::string& v) { return needsPath(v, o.exportBestPath); }},
    {"--verify-best", nullptr, "re-ride the stored replays of the three best distances",
     [](CommandLineOptions& o, const std::string&) {
         o.verifyBest = true;
         return std::string();
     }},
    {"--ghost", nullptr, "ride beside a ghost of the best run (this launch)",
     [](CommandLineOptions& o, const std::string&) {
         o.ghost = true;
         return std::string();
     }},
    {"--ghost-setting", "on|off", "keep the ghost on or off for every launch",
     [](CommandLineOptions& o, const std::string& v) {
         if (v != "on" && v != "off") return "on or off, not '" + v + "'";
         o.ghostSetting = v;
         return std::string();
     }},
    {"--ranking", "URL|off", "send runs to the world ranking at URL and show its board (kept for later launches)",
     [](CommandLineOptions& o, const std::string& v) {
         if (v.empty()) return std::string("needs a URL, or off");
         o.ranking = v;
         return std::string();
     }},
    {"--ranking-name", "NAME", "the name the world board shows for your runs (kept)",
     [](CommandLineOptions& o, const std::string& v) {
         if (v.empty()) return std::string("needs a name");
         o.rankingName = v;
         return std::string();
     }},
    {"--screenshot", "FILE", "write the last frame drawn to FILE as PNG (with --frames: frame N)",
     [](CommandLineOptions& o, const std::string& v) { return needsPath(v, o.screenshot); }},
    {"--debug-physics", "MODE", "draw the physics bodies over the ride (mode 1-9; 9 shows all)",
     [](CommandLineOptions& o, const std::string& v) { return parseInt(v, 0, 1000, o.debugPhysics); }},
    {"--headless", nullptr, "run without a window or sound device (fixed 1/60 s clock)",
     [](CommandLineOptions& o, const std::string&) {
         o.headless = true;
         return std::string();
     }},
    {"--frames", "N", "quit after N frames",
     [](CommandLineOptions& o, const std::string& v) { return parseCount(v, o.frames); }},
    {"--data-dir", "DIR", "where settings and captures are written (default $XDG_DATA_HOME/rolvena)",
     [](CommandLineOptions& o, const std::string& v) {
         if (v.empty()) return std::string("needs a directory");
         o.dataDir = v;
         return std::string();
     }},
    {"--verbose", nullptr, "print the debug log lines too (host calls, touches, scene changes, each frame shown)",
     [](CommandLineOptions& o, const std::string&) {
         o.verbose = true;
         return std::string();
     }},
    {"--help", nullptr, "show this help",
     [](CommandLineOptions& o, const std::string&) {
         o.help = true;
         return std::string();
     }},
};

// Needs the exact name, so abbreviations are not found. The pointer leads into the static table
// and stays valid; nullptr means there is no such flag.
const Flag* findFlag(const std::string& name)
{
    for (const Flag& flag : kFlags) {
        if (name == flag.name) return &flag;
    }
    return nullptr;
}

}  // namespace

// The --runs rule holds for every launch, while the rules after the early return concern
// --headless alone.
std::string checkCommandLine(const CommandLineOptions& options)
{
    if (options.runsGiven && options.autopilot.empty())
        return "--runs needs --autopilot (only the autopilot rides runs)";
    if (!options.headless) return "";
    // The replay tools count as something to do, so a headless launch with one of them needs no
    // --frames, --autopilot or --replay.
    const bool checksReplays = !options.verifyPath.empty() || !options.exportBestPath.empty() || options.verifyBest;
    if (options.autopilot.empty() && options.replayPath.empty() && options.frames == 0 && !checksReplays)
        return "--headless needs --autopilot, --replay or --frames (nothing would play, and it would never end)";
    // parseWindowSize lets a side go up to 16384, so 5000x960 parses and is refused only together
    // with --headless.
    if (options.windowWidth > kMaxHeadlessSide || options.windowHeight > kMaxHeadlessSide)
        return "--window: a headless frame is at most " + std::to_string(kMaxHeadlessSide) + " pixels a side";
    return "";
}

// Looks only at flags that decide what the launch does, so --ghost or --seed may go with any of
// them.
std::string conflictingFlags(const CommandLineOptions& options)
{
    if (!options.autopilot.empty() && !options.replayPath.empty())
        return "--autopilot and --replay both drive the game; choose one";
    // Each true counts as 1: --verify with --verify-best makes 2 and is refused. A single tool is
    // refused too once --autopilot or --replay stands beside it.
    const int tools = !options.verifyPath.empty() + !options.exportBestPath.empty() + options.verifyBest;
    if (tools > 1 || (tools == 1 && (!options.autopilot.empty() || !options.replayPath.empty())))
        return "--verify, --export-best and --verify-best run alone; choose one";
    return "";
}

// A variable that is set but empty counts as missing. With neither variable usable the path
// becomes ./.local/share/rolvena, relative to the current directory.
std::string defaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/rolvena";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/rolvena";
}

// Works from left to right and stops at the first error, leaving the options half filled. When a
// flag that stores a value is repeated, the last one wins.
std::string parseCommandLine(int argc, const char* const argv[], CommandLineOptions& options)
{
    // Has to come before the loop, so that --data-dir can replace it.
    options.dataDir = defaultDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Both "--frames 10" and "--frames=10".
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            // Only the first equals sign splits, so "--record=a=b" gives the name --record and the
            // value "a=b". The value is copied out before resize cuts it off the name.
            value = name.substr(equals + 1);
            name.resize(equals);
            hasInlineValue = true;
        }
        const Flag* flag = findFlag(name);
        if (!flag) return "unknown option '" + name + "'";
        // Refuses "--headless=0", which would otherwise turn the flag on.
        if (!flag->valueName && hasInlineValue) return name + " takes no value";
        if (flag->valueName && !hasInlineValue) {
            if (i + 1 >= argc) return name + " needs a value (" + flag->valueName + ")";
            // The next argument is taken as it stands, even one that begins with dashes, and i
            // moves past it. An inline value may be empty, as in "--frames=", and is then left to
            // the setter to refuse.
            value = argv[++i];
        }
        if (std::string error = flag->set(options, value); !error.empty()) return name + ": " + error;
    }
    return "";
}

std::string commandLineUsage()
{
    std::string usage = "usage: rolvena [options]\n";
    for (const Flag& flag : kFlags) {
        std::string left = std::string("  ") + flag.name;
        if (flag.valueName) left += std::string(" ") + flag.valueName;
        constexpr std::size_t kHelpColumn = 22;
        // Pads short flags so that the help texts line up. "  --ghost-setting on|off" is 24
        // characters and stays as it is, so its help starts further right, and the space added
        // below still keeps the two apart.
        if (left.size() < kHelpColumn) left.resize(kHelpColumn, ' ');
        usage += left + " " + flag.help + "\n";
    }
    usage +=
        "keys:\n"
        "  Space, Up, pad A      hold to lift the front wheel (the mouse button does too)\n"
        "  Escape, pad Start     pause / resume a ride; back from the help; quit on the title\n"
        "  Enter                 start a ride on the title; ride again on the result\n"
        "  F11, Alt+Enter        full screen on / off\n";
    return usage;
}
