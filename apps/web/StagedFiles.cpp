#include "StagedFiles.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "StagedAudioEngine.h"
#include "engine/assets/FileUtils.h"

namespace {

// clang-format off
EM_JS(char*, jsFilesToCome, (), {
    return stringToNewUTF8((Module.rolvenaFilesToCome || []).join("\n"));
});
// clang-format on

}  // namespace

void announceFilesToCome()
{
    char* joined = jsFilesToCome();
    const std::string names = joined;
    free(joined);
    std::set<std::string> paths;
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find('\n', start);
        if (end == std::string::npos) end = names.size();
        if (end > start) paths.insert(names.substr(start, end - start));
        start = end + 1;
    }
    engine::FileUtils::getInstance()->setFilesToCome(std::move(paths));
}

/// The page: the files loaded behind the title are written.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_files_arrived()
{
    engine::FileUtils::getInstance()->setFilesToCome({});
    StagedAudioEngine::filesArrived();
}
