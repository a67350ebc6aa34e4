// Fuzzes the run-replay parser. Besides not crashing or hanging, it must keep its contract: a
// refusal is one line "fuzz.txt:LINE: ...", and whatever it accepts writes back to a text that
// reads as the same replay.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Game/RunReplay.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "run replay: %s: %s\n", what, detail.c_str());
    std::abort();
}

bool isErrorLine(const std::string& error)
{
    const std::string prefix = "fuzz.txt:";
    if (error.rfind(prefix, 0) != 0 || error.find('\n') != std::string::npos) return false;
    std::size_t digits = prefix.size();
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9') ++digits;
    return digits > prefix.size() && error.compare(digits, 2, ": ") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RunReplay replay;
    std::string error;
    if (!RunReplayParser::parse(text, "fuzz.txt", replay, error)) {
        if (!isErrorLine(error)) fail("refusal is not one line naming file and line", error);
        return 0;
    }
    if (!error.empty()) fail("accepted with an error", error);
    RunReplay again;
    if (!RunReplayParser::parse(replay.format(), "fuzz.txt", again, error)) fail("its own text is refused", error);
    if (!(again == replay)) fail("its own text reads differently", replay.format());
    return 0;
}
