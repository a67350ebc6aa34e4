#pragma once

// Small helpers shared by the asset, storage and plist tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "support/EngineFixture.h"

namespace assets_test {

/// Every captured line, one per row, for failure messages.
inline std::string joined(const LogCapture& log)
{
    std::string text;
    for (const std::string& line : log.lines()) text += line + "\n";
    return text;
}

/// The captured lines of error priority.
inline std::vector<std::string> errorLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
        if (entry.priority == engine::LogPriority::Error) lines.push_back(entry.text);
    }
    return lines;
}

/// A fresh folder under the temporary directory, removed with everything in it.
struct TempDir {
    std::filesystem::path path;

    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rolvena-test-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Writes `bytes` to `relative` (folders created) and returns the full path.
    std::string write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::string operator/(const std::string& relative) const { return (path / relative).string(); }
    /// Replaces the bytes of an existing file.
    static void overwrite(const std::string& file, const std::string& bytes)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace assets_test
