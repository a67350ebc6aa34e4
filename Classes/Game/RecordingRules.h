#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// What every recording of inputs by frame must hold to (touch recordings and any later kind):
/// a bad one is refused with its file and line, never played as something else.
class RecordingRules {
public:
    /// 24 hours at 60 frames a second; a larger frame number is a broken file, not a session.
    static constexpr uint64_t kMaxFrame = 60ull * 60 * 60 * 24;
    /// A replay ends this long after its last event, whatever runs then (10 s).
    static constexpr uint64_t kTailFrames = 60 * 10;
    /// What a recording may hold, so that reading and replaying one costs time in proportion to its
    /// size and no more memory than it: the file (about 1.5 million events), a line (an event is
    /// under 80 bytes), and the touches down at once (a phone has ten fingers).
    static constexpr uint64_t kMaxBytes = 64ull * 1024 * 1024;
    static constexpr std::size_t kMaxLineBytes = 256;
    static constexpr std::size_t kMaxTouchesDown = 10;

    /// Decimal digits only (no sign, no spaces), at most `maximum`.
    static bool parseUnsigned(const std::string& token, uint64_t maximum, uint64_t& value);
    /// A frame number, 0 to kMaxFrame.
    static bool parseFrame(const std::string& token, uint64_t& frame);
    /// "" when `path` names a regular file of at most kMaxBytes; else why it cannot be a recording.
    static std::string checkFile(const std::string& path);
};
