/*
 * Tells the engine at launch which files the page is still loading, and later, when the page calls
 * back, that they have come. The names cross from JavaScript as one newline-joined string.
 */
#include "StagedFiles.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "StagedAudioEngine.h"
#include "engine/assets/FileUtils.h"

namespace {

// clang-format off
EM_JS(char*, jsFilesToCome, (), {
    return stringToNewUTF8((Module.rolvenaFilesToCome || []).join("\n"));
});
// clang-format on

}  // namespace

std::vector<std::string> takeLines(char* joined)
{
    const std::string text = joined;
    free(joined);
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line needs no newline, and empty lines are skipped: "a\n\nb" gives "a", nothing
        // for the empty line at 2, then "b" from 3 to the end at 4.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

void announceFilesToCome()
{
    std::vector<std::string> names = takeLines(jsFilesToCome());
    engine::FileUtils::getInstance()->setFilesToCome(std::set<std::string>(names.begin(), names.end()));
}

/// The page: the files loaded behind the title are written.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_files_arrived()
{
    // Emptied before the audio engine is told, so the waiting music's file no longer counts as
    // still to come when it starts.
    engine::FileUtils::getInstance()->setFilesToCome({});
    StagedAudioEngine::filesArrived();
}
