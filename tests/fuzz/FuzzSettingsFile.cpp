// Fuzzes what the settings store reads from disk: the settings file itself, or (for inputs that
// start as one) the file of changes an earlier launch could not write. Besides not crashing, the
// store must keep its promises: it opens whatever the file holds, a file it moves aside keeps
// every byte, and a value written and flushed reads back after the next open.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/Log.h"
#include "engine/storage/UserDefault.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "settings file: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        const auto made =
            std::filesystem::temp_directory_path() / ("rolvena-fuzz-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using engine::UserDefault;
    const std::filesystem::path& dir = folder();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    const std::string file = (dir / "settings.sqlite").string();
    UserDefault::setFilePath(file);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool unwritten = bytes.rfind("rolvena unwritten settings 1", 0) == 0;
    if (unwritten) {
        UserDefault::getInstance()->setIntegerForKey("before", 1);
        UserDefault::destroyInstance();
    }
    std::ofstream(unwritten ? file + "-unwritten" : file, std::ios::binary) << bytes;

    UserDefault* store = UserDefault::getInstance();
    store->getIntegerForKey("Rolvena_playCount");
    store->getStringForKey("Rolvena_name");
    store->getFloatForKey("Rolvena_BestPosition");
    for (const int64_t id : store->getBlobIds("runs")) store->getBlob("runs", id);
    store->setIntegerForKey("fuzz", 42);
    store->setBlob("runs", 1, std::string("ride\0", 5));
    store->flush();
    UserDefault::destroyInstance();

    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const bool movedAside = name.find(".broken-") != std::string::npos && name.find("-wal") == std::string::npos &&
                                name.find("-shm") == std::string::npos;
        if (movedAside && readAll(entry.path()) != bytes) fail("a file moved aside lost bytes", name);
    }
    store = UserDefault::getInstance();
    if (store->getIntegerForKey("fuzz") != 42) fail("a flushed value is gone after the next open", "fuzz");
    if (store->getBlob("runs", 1) != std::string("ride\0", 5))
        fail("a flushed row is gone after the next open", "runs");
    UserDefault::destroyInstance();
    UserDefault::setFilePath("");
    return 0;
}
