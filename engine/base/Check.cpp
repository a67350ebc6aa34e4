#include "engine/base/Check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/Log.h"

namespace engine {

void fatal(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    log(LogPriority::Error, tag, "%s", line.c_str());
    std::abort();
}

}  // namespace engine
