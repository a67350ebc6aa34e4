// Checks that hold in every build type. `assert` is compiled out of Release and RelWithDebInfo, where
// broken packaged data (a missing road piece, frame or shape) would run on into a crash far from its
// cause; these stop at once and say what is missing.
#pragma once

namespace engine {

/// Logs one error line under `tag`, then aborts.
[[noreturn]] void fatal(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace engine

/// Stops through engine::fatal with the message when `condition` is false; the message's arguments
/// are evaluated only then.
#define ENGINE_CHECK(condition, tag, ...)                      \
    do {                                                       \
        if (!(condition)) ::engine::fatal((tag), __VA_ARGS__); \
    } while (0)
