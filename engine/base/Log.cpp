/*
 * Turns printf-style calls into single entries and hands them to the sink, or to stderr when none
 * is set. log and logDebug only gather their arguments for vlog, which does the filtering and
 * formatting. The minimum priority and the sink are shared by the whole program.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace engine {

namespace {
LogPriority gMinimum = LogPriority::Debug;
LogSink gSink;

const char* priorityLetter(LogPriority p)
{
    switch (p) {
    case LogPriority::Verbose: return "V";
    case LogPriority::Debug: return "D";
    case LogPriority::Info: return "I";
    case LogPriority::Warn: return "W";
    case LogPriority::Error: return "E";
    }
    return "?";
}
}  // namespace

void vlog(LogPriority priority, const char* tag, const char* format, va_list args)
{
    if (priority < gMinimum) return;
    // Formatting runs twice, first to measure, and a va_list is used up by one pass, so the first
    // gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra 1 is for the terminator: "abc" measures 3, and a size of 4 lets all of it through.
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (gSink) {
        gSink(priority, tag ? tag : "", line);
        return;
    }
    std::fprintf(stderr, "%s/%s: %s\n", priorityLetter(priority), tag ? tag : "", line.c_str());
}

void log(LogPriority priority, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(priority, tag, format, args);
    va_end(args);
}

void logDebug(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(LogPriority::Debug, tag, format, args);
    va_end(args);
}

void setLogLevel(LogPriority minimum)
{
    gMinimum = minimum;
}
void setLogSink(LogSink sink)
{
    gSink = std::move(sink);
}

}  // namespace engine
