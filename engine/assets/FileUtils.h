#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Value.h"

namespace engine {

/// Finds packaged files by name and knows where the game may write.
/// A relative name is looked up in each search path in order (root/path/name), then in the root
/// itself (root/name); an absolute path is taken as it is.
class FileUtils {
public:
    static FileUtils* getInstance();

    void setDefaultResourceRootPath(const std::string& root);
    const std::string& getDefaultResourceRootPath() const { return root_; }
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    /// The full path of an existing file, or "" when it is nowhere.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    /// Empty when missing or unreadable (one log line naming the file).
    std::vector<uint8_t> getDataFromFile(const std::string& filename) const;
    std::string getStringFromFile(const std::string& filename) const;
    /// A property list whose root is a dictionary / an array; empty on any error (one log line).
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueVector getValueVectorFromFile(const std::string& filename) const;
    /// Reads and parses the property list at `fullPath` now, for the first later read of that file
    /// as a property list to take instead of reading it again: a host may spread the parsing of
    /// what its launch reads over steps of its own. A file that cannot be read is left to that read.
    void parsePlistAhead(const std::string& fullPath);
    /// The property list parsed ahead for `fullPath`, taken (a later read parses the file again).
    bool takePlistParsedAhead(const std::string& fullPath, Value& out) const;

    /// Files that are not there yet but come while the game runs (a page that loads its files in
    /// stages), by full path; none by default. An atlas whose picture is to come takes the
    /// picture's size from its own metadata, and reads the picture when it is first drawn.
    void setFilesToCome(std::set<std::string> fullPaths) { toCome_ = std::move(fullPaths); }
    bool isFileToCome(const std::string& fullPath) const { return toCome_.count(fullPath) != 0; }

    /// Ends with '/'; created on first use.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    FileUtils();
    std::string root_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
    std::set<std::string> toCome_;
    mutable std::map<std::string, Value> parsedAhead_;  // by full path
};

}  // namespace engine
