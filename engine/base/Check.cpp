/*
 * Writes the message through vlog() as an error, then aborts the process without unwinding the
 * stack.
 */
#include "engine/base/Check.h"

#include <cstdarg>
#include <cstdlib>

#include "engine/base/Log.h"

namespace engine {

void fatal(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vlog(LogPriority::Error, tag, format, args);
    va_end(args);
    std::abort();
}

}  // namespace engine
