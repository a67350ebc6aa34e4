#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One run as a small text: its seed, every press and release by simulation step (steps counted
/// from the run's start, so pauses and the screens around it change nothing), and how it ended.
///   # rolvena run 1
///   seed <seed>
///   rules [no-rocks] [piece <1-30>]   only when the run rode under changed rules
///   end <steps> <metres> <reason>
///   finger <chars>          the finger after each step's touches, one bit a step (1: down), six
///                           steps a character of A-Z a-z 0-9 - _ (value 0-63, lowest bit first)
///   extra <step> <d|u...>   a step whose touches are not one change of the finger, in full
/// A bit a step keeps a two-minute run near 1.3 KB however busy the finger is. The world ignores
/// where a finger is, so no positions are kept.
struct RunReplay {
    struct Touch {
        uint32_t step = 0;
        bool down = false;
        bool operator==(const Touch&) const = default;
    };

    /// What the world was told besides the seed: every switch that changes the ride.
    struct Rules {
        bool rocks = true;
        int piece = 0;  // 0: pieces drawn as usual; 1-30: only that one after the first pieces
        bool isNormal() const { return rocks && piece == 0; }
        /// "no rocks, piece 5"; "normal" for the player's rules.
        std::string describe() const;
        bool operator==(const Rules&) const = default;
    };

    uint32_t seed = 0;
    Rules rules;
    std::vector<Touch> touches;  // by step, in the order the world heard them
    uint32_t steps = 0;          // simulation steps until the crash, the crash's own included
    long long metres = 0;
    std::string reason;  // the crash rule that ended it

    bool operator==(const RunReplay&) const = default;

    std::string format() const;
};

/// Reads a run replay from outside. Every malformed line, out-of-range number, missing line,
/// oversized input or binary byte is refused with `error` = "NAME:LINE: what is wrong".
class RunReplayParser {
public:
    // Bounds that keep anything accepted small enough to write back within them.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;        // a two-minute run is about 1.3 KB
    static constexpr uint32_t kMaxSteps = 60u * 60u * 60u * 4u;  // four hours of riding
    static constexpr std::size_t kMaxLineBytes = 1024;
    static constexpr std::size_t kMaxExtras = 4096;      // extra lines
    static constexpr std::size_t kMaxExtraTouches = 64;  // touches in one extra line
    static constexpr int kPieces = 30;                   // road pieces a `rules piece` line may name

    static bool parse(const std::string& text, const std::string& name, RunReplay& out, std::string& error);
    /// Reads the file first; a missing or oversized file is refused the same way (line 0).
    static bool load(const std::string& path, RunReplay& out, std::string& error);
};

/// The crash rules a run can end with.
bool isRunEndReason(const std::string& reason);
