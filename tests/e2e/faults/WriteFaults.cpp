// Loaded with LD_PRELOAD by the record fault tests: fails writes to the files whose path contains
// ROLVENA_FAULT_FILE (default "settings.sqlite") as a full disk does, and can signal the process
// right after it prints a line. Each variable is read at every call, so a test sets them per launch:
//   ROLVENA_FAULT_AT=N          the Nth write to those files fails (counted from 1)
//   ROLVENA_FAULT_FROM=N        every write from the Nth on fails (a disk that fills) ...
//   ROLVENA_FAULT_UNTIL=M       ... up to the Mth (then space is freed); without it, to the end
//   ROLVENA_FAULT_ERRNO=E       the error number given (default ENOSPC)
//   ROLVENA_FAULT_COUNT_TO=F    at exit, the number of writes to those files goes to file F
//   ROLVENA_FAULT_SIGNAL_AFTER=TEXT and ROLVENA_FAULT_SIGNAL=S: once a line printed to stdout
//                               with fputs holds TEXT and has gone out, the process raises signal S
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> gWrites{0};

long number(const char* name, long otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

bool isWatched(int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, path, sizeof path - 1);
    if (size <= 0) return false;
    path[size] = '\0';
    const char* file = std::getenv("ROLVENA_FAULT_FILE");
    return std::strstr(path, file && *file ? file : "settings.sqlite") != nullptr;
}

/// The error this write to `fd` meets, 0 for none.
int injected(int fd)
{
    if (!isWatched(fd)) return 0;
    const long write = ++gWrites;
    const long from = number("ROLVENA_FAULT_FROM", 0);
    const bool fails = write == number("ROLVENA_FAULT_AT", 0) ||
                       (from > 0 && write >= from && write <= number("ROLVENA_FAULT_UNTIL", 1L << 62));
    return fails ? static_cast<int>(number("ROLVENA_FAULT_ERRNO", ENOSPC)) : 0;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void reportCount()
{
    const char* path = std::getenv("ROLVENA_FAULT_COUNT_TO");
    if (!path || !*path) return;
    if (std::FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "%ld\n", gWrites.load());
        std::fclose(out);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (const int error = injected(fd)) {
        errno = error;
        return -1;
    }
    return next(fd, bytes, size);
}

// stdio writes its buffers with an internal call that no preloaded write sees: the line is
// caught where the game hands it over.
extern "C" int fputs(const char* text, std::FILE* stream)
{
    static const auto next = real<int (*)(const char*, std::FILE*)>("fputs");
    const int result = next(text, stream);
    const char* cue = std::getenv("ROLVENA_FAULT_SIGNAL_AFTER");
    if (stream == stdout && cue && *cue && std::strstr(text, cue) != nullptr) {
        std::fflush(stdout);
        raise(static_cast<int>(number("ROLVENA_FAULT_SIGNAL", 0)));
    }
    return result;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (const int error = injected(fd)) {
        errno = error;
        return -1;
    }
    return next(fd, bytes, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (const int error = injected(fd)) {
        errno = error;
        return -1;
    }
    return next(fd, bytes, size, offset);
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static const auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (const int error = injected(fd)) {
        errno = error;
        return -1;
    }
    return next(fd, parts, count);
}
