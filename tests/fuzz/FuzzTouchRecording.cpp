// Fuzzes the touch-recording reader. Besides not crashing or hanging, it must keep its contract: a
// refusal is one line "fuzz.txt:LINE: ...", and what it accepts is in frame order, never has more
// than ten fingers down, and writes back to lines that read as the same events.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Game/RecordingRules.h"
#include "Game/TouchRecording.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "touch recording: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Accepts "fuzz.txt:12: bad": the prefix is 9 characters, the digit scan stops at index 11, and ":
// " has to stand right there. "fuzz.txt:: bad" fails because the scan never moves past the prefix,
// and a newline anywhere, even at the end, fails too.
bool isErrorLine(const std::string& error)
{
    const std::string prefix = "fuzz.txt:";
    if (error.rfind(prefix, 0) != 0 || error.find('\n') != std::string::npos) return false;
    std::size_t digits = prefix.size();
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9') ++digits;
    return digits > prefix.size() && error.compare(digits, 2, ": ") == 0;
}

// The point is compared byte for byte, so a coordinate that comes back merely equal, such as 0 for
// -0, still counts as a difference.
bool sameEvent(const TouchEvent& a, const TouchEvent& b)
{
    return a.kind == b.kind && a.frame == b.frame && a.seed == b.seed && a.id == b.id &&
           std::memcmp(&a.point, &b.point, sizeof a.point) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TouchReplayer replayer;
    std::string error;
    if (replayer.parse(text, "fuzz.txt", error) != TouchReplayer::LoadResult::Loaded) {
        if (!isErrorLine(error)) fail("refusal is not one line naming file and line", error);
        // Events read before the offending line must not survive the refusal.
        if (replayer.size() != 0) fail("a refused recording kept events", error);
        return 0;
    }
    const std::size_t kept = replayer.size();
    // Asking for the last frame straight away has to hand out all events in one call and leave the
    // replayer done. The size is taken beforehand to compare with.
    const std::vector<TouchEvent> events = replayer.eventsFor(replayer.lastFrame());
    if (events.size() != kept || !replayer.isDone()) fail("events kept but not played", std::to_string(kept));
    if (replayer.lastFrame() > RecordingRules::kMaxFrame) fail("an event past the last frame", "");
    std::vector<int> down;
    std::string again;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TouchEvent& event = events[i];
        if (i > 0 && event.frame < events[i - 1].frame) fail("out of frame order", formatTouchEvent(event));
        // Holds each finger id at most once: a second Down for the same id adds nothing, and an Up
        // or Cancel for an id that is not down removes nothing.
        const auto at = std::find(down.begin(), down.end(), event.id);
        if (event.kind == TouchEvent::Kind::Down && at == down.end()) down.push_back(event.id);
        if ((event.kind == TouchEvent::Kind::Up || event.kind == TouchEvent::Kind::Cancel) && at != down.end())
            down.erase(at);
        // Checked after each event, so a peak in the middle of the recording is caught even if the
        // fingers lift again later.
        if (down.size() > RecordingRules::kMaxTouchesDown) fail("more than ten fingers down", formatTouchEvent(event));
        TouchEvent back;
        std::string why;
        if (!parseTouchEvent(formatTouchEvent(event), back, &why)) fail("its own line is refused", why);
        if (!sameEvent(back, event)) fail("its own line reads differently", formatTouchEvent(event));
    }
    return 0;
}
