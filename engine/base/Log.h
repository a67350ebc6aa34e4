#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace engine {

enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

/// Writes one printf-style line with a priority and a tag (to stderr unless a sink is set).
void log(LogPriority priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void logDebug(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// log() with its arguments already gathered.
void vlog(LogPriority priority, const char* tag, const char* format, va_list args);

/// Lines below this priority are dropped before formatting. Default: Debug.
void setLogLevel(LogPriority minimum);

/// Replaces the output (tests capture lines with it); an empty function restores stderr.
using LogSink = std::function<void(LogPriority, const std::string& tag, const std::string& line)>;
void setLogSink(LogSink sink);

}  // namespace engine
