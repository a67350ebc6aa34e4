/*
 * Resolves resource names to full paths, reads whole files and turns property lists into values.
 * The readers go through fullPathForFilename(), so they share one search order. Property lists
 * pass through readPlistFile(), which first takes a result stored by parsePlistAhead() and
 * otherwise reads and parses the file. Failed reads are logged and come back as empty results, so
 * callers see no exception or error code. The writable folder is separate from this search.
 */
#include "engine/assets/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/assets/PlistReader.h"
#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kLogTag = "assets";
constexpr const char* kAppFolder = "rolvena";

// A leading '/' alone decides: a name such as "C:/data" counts as relative and is joined to a
// root.
bool isAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

/// `dir` joined with `name` by exactly one '/'; an empty dir leaves the name as it is.
std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool isRegularFile(const std::string& path)
{
    // The overload with an error code does not throw on a file system error; a path that cannot be
    // examined simply counts as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string withTrailingSlash(std::string path)
{
    // An empty path stays empty, since adding the slash would turn it into the file system root.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

/// $XDG_DATA_HOME/rolvena, else ~/.local/share/rolvena, else a folder under /tmp.
std::string defaultWritablePath()
{
    // A relative or empty variable is passed over for the next choice. The null test has to come
    // first, because isAbsolute() builds a std::string from the pointer.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && isAbsolute(xdg)) return joinPath(xdg, kAppFolder);
    if (const char* home = std::getenv("HOME"); home && isAbsolute(home))
        return joinPath(joinPath(home, ".local/share"), kAppFolder);
    return joinPath("/tmp", kAppFolder);
}

/// Null (logged once) when the file is missing, empty or not a property list.
Value readPlistFile(const FileUtils& files, const std::string& filename)
{
    // Results parsed ahead are keyed by full path, so the name is resolved before the lookup.
    // Whatever the early parse gave is returned, a null value included, without reading the file
    // again.
    if (Value ahead; files.takePlistParsedAhead(files.fullPathForFilename(filename), ahead)) return ahead;
    const std::vector<uint8_t> data = files.getDataFromFile(filename);
    // A missing file was already logged by getDataFromFile(). An existing empty file goes on to
    // readPlist(), which receives a size of 0.
    if (data.empty() && !files.isFileExist(filename)) return Value();
    return readPlist(reinterpret_cast<const char*>(data.data()), data.size(), filename);
}

}  // namespace

FileUtils* FileUtils::getInstance()
{
    // Never destroyed: textures and settings may still ask for paths while statics are torn down.
    static FileUtils* instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils() : writablePath_(withTrailingSlash(defaultWritablePath())) {}

void FileUtils::setDefaultResourceRootPath(const std::string& root)
{
    root_ = root;
}
void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    searchPaths_ = paths;
}
void FileUtils::addSearchPath(const std::string& path)
{
    searchPaths_.push_back(path);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    if (filename.empty()) return {};
    if (isAbsolute(filename)) return isRegularFile(filename) ? filename : std::string();
    // The first hit wins, so earlier search paths override later ones. With root "/res" and search
    // path "hd", "a.png" is tried as "/res/hd/a.png" and then "/res/a.png". With an empty root,
    // relative paths are resolved against the current directory.
    for (const std::string& searchPath : searchPaths_) {
        const std::string dir = isAbsolute(searchPath) ? searchPath : joinPath(root_, searchPath);
        std::string candidate = joinPath(dir, filename);
        if (isRegularFile(candidate)) return candidate;
    }
    std::string candidate = joinPath(root_, filename);
    return isRegularFile(candidate) ? candidate : std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    return !fullPathForFilename(filename).empty();
}

std::vector<uint8_t> FileUtils::getDataFromFile(const std::string& filename) const
{
    const std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        log(LogPriority::Error, kLogTag, "file %s: not found", filename.c_str());
        return {};
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        log(LogPriority::Error, kLogTag, "file %s: cannot open %s", filename.c_str(), path.c_str());
        return {};
    }
    std::vector<uint8_t> data;
    uint8_t chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    // fread() returns 0 both at the end of the file and on an error. Only ferror() tells them
    // apart, and it must be asked before the file is closed. After an error the part already read
    // is dropped.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        log(LogPriority::Error, kLogTag, "file %s: read error in %s", filename.c_str(), path.c_str());
        return {};
    }
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    const std::vector<uint8_t> data = getDataFromFile(filename);
    return std::string(data.begin(), data.end());
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const
{
    Value root = readPlistFile(*this, filename);
    if (root.isNull()) return {};
    if (root.getType() != Value::Type::Map) {
        log(LogPriority::Error, kLogTag, "plist %s: root is not a <dict>", filename.c_str());
        return {};
    }
    return std::move(root.asValueMap());
}

void FileUtils::parsePlistAhead(const std::string& fullPath)
{
    const std::vector<uint8_t> data = getDataFromFile(fullPath);
    if (data.empty()) return;
    // The key must be spelled exactly as fullPathForFilename() will spell it: a result stored
    // under "/res//a.plist" is not found for "/res/a.plist". Parsing the same path again replaces
    // the stored value.
    parsedAhead_.insert_or_assign(fullPath,
                                  readPlist(reinterpret_cast<const char*>(data.data()), data.size(), fullPath));
}

bool FileUtils::takePlistParsedAhead(const std::string& fullPath, Value& out) const
{
    const auto ahead = parsedAhead_.find(fullPath);
    if (ahead == parsedAhead_.end()) return false;
    out = std::move(ahead->second);
    // The value has been moved out, so the entry has to go too, or a later read would get the
    // emptied value. The map is mutable so that const readers can do this.
    parsedAhead_.erase(ahead);
    return true;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) const
{
    Value root = readPlistFile(*this, filename);
    if (root.isNull()) return {};
    if (root.getType() != Value::Type::Vector) {
        log(LogPriority::Error, kLogTag, "plist %s: root is not an <array>", filename.c_str());
        return {};
    }
    return std::move(root.asValueVector());
}

std::string FileUtils::getWritablePath() const
{
    // Created on every call rather than once: a test or the user may remove the folder meanwhile,
    // and create_directories on an existing folder is one stat.
    std::error_code error;
    std::filesystem::create_directories(writablePath_, error);
    if (error) log(LogPriority::Error, kLogTag, "writable path %s: %s", writablePath_.c_str(), error.message().c_str());
    // The path is returned even when the folder could not be created; the caller notices when its
    // own write fails.
    return writablePath_;
}

void FileUtils::setWritablePath(const std::string& path)
{
    // Nothing is created yet: that waits for getWritablePath().
    writablePath_ = withTrailingSlash(path);
}

}  // namespace engine
