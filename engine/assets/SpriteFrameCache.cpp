/*
 * Loads atlas plists into one shared map of named sprite frames and hands the frames out by name.
 * Loading resolves the plist, obtains its parsed tree, settles on one texture, then turns each
 * entry into geometry, checks it against the texture's size and stores the frame. Two maps work
 * together: frames_ holds one reference per name, and framesByAtlas_ records which atlas last
 * supplied a name, so unloading an atlas leaves alone the names another has since replaced. An
 * atlas is marked loaded only once its texture is available, so a load that failed earlier can be
 * tried again.
 */
#include "engine/assets/SpriteFrameCache.h"

#include <cmath>
#include <optional>
#include <vector>

#include "engine/assets/FileUtils.h"
#include "engine/assets/GeometryString.h"
#include "engine/assets/PlistReader.h"
#include "engine/assets/SpriteFrame.h"
#include "engine/assets/TextureCache.h"
#include "engine/base/Log.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {

constexpr const char* kLogTag = "assets";
constexpr int kNewestFormat = 3;

// Common result of the plist layouts, so checking and frame creation need not know which format an
// entry came from.
struct FrameGeometry {
    Rect rect;  // in the texture, unrotated size
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// The pointer refers into `map`, so it is good only while the parsed tree lives.
const Value* find(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

bool isNumber(const Value* value)
{
    return value && (value->getType() == Value::Type::Integer || value->getType() == Value::Type::Float);
}

// The rectangle is mandatory, so absent, not a string and unparsable all give nullopt; pairAt, for
// optional values, tells absent from malformed.
std::optional<Rect> rectAt(const ValueMap& map, const char* key)
{
    const Value* value = find(map, key);
    if (!value || value->getType() != Value::Type::String) return std::nullopt;
    return parseRectString(value->asString());
}

/// An optional point or size: absent gives `fallback`, present but malformed gives nullopt.
std::optional<Vec2> pairAt(const ValueMap& map, const char* key, Vec2 fallback)
{
    const Value* value = find(map, key);
    if (!value) return fallback;
    if (value->getType() != Value::Type::String) return std::nullopt;
    return parsePointString(value->asString());
}

// An absent key counts as false, so a frame is unrotated unless its entry says otherwise.
bool boolAt(const ValueMap& map, const char* key)
{
    const Value* value = find(map, key);
    return value && value->asBool();
}

/// Format 0: loose numbers.
std::optional<FrameGeometry> readLooseFrame(const ValueMap& map)
{
    // All four numbers must be present before any is read; the dereferences below rely on this
    // check.
    for (const char* key : {"x", "y", "width", "height"}) {
        if (!isNumber(find(map, key))) return std::nullopt;
    }
    FrameGeometry g;
    g.rect = Rect(find(map, "x")->asFloat(), find(map, "y")->asFloat(), find(map, "width")->asFloat(),
                  find(map, "height")->asFloat());
    // Each half falls back on its own: an entry with only offsetX gets a vertical offset of 0, and
    // a missing original width or height takes the rectangle's.
    const Value* offsetX = find(map, "offsetX");
    const Value* offsetY = find(map, "offsetY");
    g.offset = Vec2(offsetX ? offsetX->asFloat() : 0.0f, offsetY ? offsetY->asFloat() : 0.0f);
    const Value* originalW = find(map, "originalWidth");
    const Value* originalH = find(map, "originalHeight");
    // Older tools wrote the original size negative; its magnitude is what counts.
    g.originalSize = Size(originalW ? std::fabs(originalW->asFloat()) : g.rect.size.width,
                          originalH ? std::fabs(originalH->asFloat()) : g.rect.size.height);
    return g;
}

/// Formats 1-3: brace strings, under the key names of the format.
std::optional<FrameGeometry> readStringFrame(const ValueMap& map, const char* rectKey, const char* offsetKey,
                                             const char* rotatedKey, const char* sourceSizeKey)
{
    const auto rect = rectAt(map, rectKey);
    if (!rect) return std::nullopt;
    const auto offset = pairAt(map, offsetKey, Vec2::ZERO);
    // With no source size the frame counts as untrimmed: a 40x30 rectangle gives an original size
    // of 40x30.
    const auto sourceSize = pairAt(map, sourceSizeKey, Vec2(rect->size.width, rect->size.height));
    if (!offset || !sourceSize) return std::nullopt;
    FrameGeometry g;
    g.rect = *rect;
    g.rotated = boolAt(map, rotatedKey);
    g.offset = *offset;
    g.originalSize = Size(sourceSize->x, sourceSize->y);
    return g;
}

/// The layout of a frame is told by its keys; the metadata's format number only rules out newer formats.
std::optional<FrameGeometry> readFrame(const ValueMap& map)
{
    // The first key found decides the layout for good: an entry whose "frame" is malformed is
    // rejected, not retried as loose numbers.
    if (find(map, "textureRect"))
        return readStringFrame(map, "textureRect", "spriteOffset", "textureRotated", "spriteSourceSize");
    if (find(map, "frame")) return readStringFrame(map, "frame", "offset", "rotated", "sourceSize");
    return readLooseFrame(map);
}

/// Why the frame cannot be drawn from this texture, or nullptr when it can.
const char* frameProblem(const FrameGeometry& g, const Texture2D& texture)
{
    const Size& size = g.rect.size;
    if (size.width <= 0.0f || size.height <= 0.0f) return "empty rectangle";
    // A rotated frame covers its height across and its width down the texture.
    const float across = g.rotated ? size.height : size.width;
    const float down = g.rotated ? size.width : size.height;
    if (g.rect.origin.x < 0.0f || g.rect.origin.y < 0.0f ||
        g.rect.origin.x + across > static_cast<float>(texture.getPixelsWide()) ||
        g.rect.origin.y + down > static_cast<float>(texture.getPixelsHigh()))
        return "rectangle outside the texture";
    return nullptr;
}

// Keeps the trailing slash so a file name can be appended directly; a path without a slash gives
// an empty folder.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& plist)
{
    const auto dot = plist.rfind('.');
    const auto slash = plist.rfind('/');
    // A dot counts only after the last slash: "ui/menu.plist" becomes "ui/menu.png", while
    // "v1.2/menu" keeps its folder name whole and becomes "v1.2/menu.png".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? plist.substr(0, dot) : plist) + ".png";
}

/// A texture still to come beside the plist, at the size the metadata gives ({w,h} in pixels).
Texture2D* loadTextureToCome(const std::string& plist, const std::string& path, const std::string& name,
                             bool premultiplied, const ValueMap& meta)
{
    const Value* given = find(meta, "size");
    const auto size =
        given && given->getType() == Value::Type::String ? parseSizeString(given->asString()) : std::optional<Size>();
    // An absent or unparsable size becomes 0x0 and is turned down by the same test as a bad one.
    const int width = size ? static_cast<int>(size->width) : 0;
    const int height = size ? static_cast<int>(size->height) : 0;
    // Casting back to float catches fractions: 512.5 truncates to 512, which differs from the
    // given value, so the size is refused instead of being rounded.
    if (width <= 0 || height <= 0 || static_cast<float>(width) != size->width ||
        static_cast<float>(height) != size->height) {
        log(LogPriority::Error, kLogTag, "atlas %s: texture %s is still to come and the atlas gives no size for it",
            plist.c_str(), name.c_str());
        return nullptr;
    }
    return TextureCache::getInstance()->addImageToCome(path, name, width, height, premultiplied);
}

/// The atlas's texture: next to the plist first, then through the search paths; cached by its name.
Texture2D* loadAtlasTexture(const std::string& plist, const std::string& fullPath, const std::string& name,
                            bool premultiplied, const ValueMap& meta)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string beside = folderOf(fullPath) + name;
    std::string path = beside;
    if (!files->isFileExist(path)) path = files->fullPathForFilename(name);
    // Tried only after both lookups fail, so a file already present is always preferred to one
    // still to come.
    if (path.empty() && files->isFileToCome(beside)) return loadTextureToCome(plist, beside, name, premultiplied, meta);
    if (path.empty()) {
        log(LogPriority::Error, kLogTag, "atlas %s: texture %s not found", plist.c_str(), name.c_str());
        return nullptr;
    }
    // The cache key is the name from the atlas, not the resolved path, so atlases that give the
    // same name share one texture.
    return TextureCache::getInstance()->addImageWithKey(path, name, premultiplied);
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    // Never destroyed, so the frames stay reachable until the process ends.
    static SpriteFrameCache* instance = new SpriteFrameCache();
    return instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    // The loaded mark is kept under the plist name exactly as passed, not under the resolved path,
    // so removal must use the same spelling.
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log(LogPriority::Error, kLogTag, "atlas %s: not found", plist.c_str());
        return false;
    }
    return addFramesFromAtlas(plist, fullPath, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile)
{
    // For an atlas already loaded, `textureFile` is not looked at: its frames stay on the texture
    // they were first given. Remove the atlas first to load it with another.
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log(LogPriority::Error, kLogTag, "atlas %s: not found", plist.c_str());
        return false;
    }
    return addFramesFromAtlas(plist, fullPath, &textureFile);
}

bool SpriteFrameCache::addFramesFromAtlas(const std::string& plist, const std::string& fullPath,
                                          const std::string* textureFile)
{
    Value parsed;
    // A tree parsed beforehand saves reading and parsing here; otherwise the file is read now,
    // with `plist` as the name for parser messages.
    if (!FileUtils::getInstance()->takePlistParsedAhead(fullPath, parsed)) {
        const std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(fullPath);
        parsed = readPlist(reinterpret_cast<const char*>(data.data()), data.size(), plist);
    }
    const Value& root = parsed;
    // No message here: readPlist logs its own failure.
    if (root.isNull()) return false;
    const Value* frames = find(root.asValueMap(), "frames");
    if (!frames || frames->getType() != Value::Type::Map) {
        log(LogPriority::Error, kLogTag, "atlas %s: no \"frames\" dictionary", plist.c_str());
        return false;
    }
    const Value* metadata = find(root.asValueMap(), "metadata");
    const ValueMap& meta = (metadata ? *metadata : Value::Null).asValueMap();
    const Value* format = find(meta, "format");
    // A missing format number is accepted, since readFrame goes by the keys; a given one must lie
    // from 0 to kNewestFormat.
    if (format && (format->asInt() < 0 || format->asInt() > kNewestFormat)) {
        log(LogPriority::Error, kLogTag, "atlas %s: format %d is not supported", plist.c_str(), format->asInt());
        return false;
    }

    Texture2D* texture = nullptr;
    // An explicit texture overrides the metadata altogether: the file name and the premultiplied
    // flag in it are not consulted, and the picture is loaded as straight alpha.
    if (textureFile) {
        texture = TextureCache::getInstance()->addImage(*textureFile);
    } else {
        const Value* named = find(meta, "textureFileName");
        const std::string name = named && !named->asString().empty() ? named->asString() : withPngExtension(plist);
        // Packed with premultiplied colours: nothing left to do at load.
        const Value* premultiplied = find(meta, "premultiplyAlpha");
        texture = loadAtlasTexture(plist, fullPath, name, premultiplied && premultiplied->asBool(), meta);
    }
    if (!texture) return false;

    framesByAtlas_[plist];  // marks the atlas loaded even when every frame is skipped
    std::size_t skipped = 0;
    std::string firstProblem;
    for (const auto& [name, entry] : frames->asValueMap()) {
        const auto geometry = readFrame(entry.asValueMap());
        // One bad entry costs only itself. Skips are counted and the first reason kept, so a
        // damaged atlas logs a single line instead of one per frame.
        const char* problem = geometry ? frameProblem(*geometry, *texture) : "malformed entry";
        if (problem) {
            if (skipped++ == 0) firstProblem = name + ": " + problem;
            continue;
        }
        SpriteFrame* frame =
            SpriteFrame::create(texture, geometry->rect, geometry->rotated, geometry->offset, geometry->originalSize);
        if (!frame) {
            if (skipped++ == 0) firstProblem = name + ": not created";
            continue;
        }
        // The new frame is autoreleased, so the reference storeFrame takes is what keeps it in the
        // cache.
        storeFrame(frame, name, plist);
        // Format 3 may give a frame further names.
        if (const Value* aliases = find(entry.asValueMap(), "aliases")) {
            // An alias stores the same frame object again with its own reference, so removing one
            // name leaves the others working.
            for (const Value& alias : aliases->asValueVector()) {
                if (alias.getType() == Value::Type::String) storeFrame(frame, alias.asString(), plist);
            }
        }
    }
    if (skipped > 0) {
        log(LogPriority::Error, kLogTag, "atlas %s: %zu frame(s) skipped, first %s", plist.c_str(), skipped,
            firstProblem.c_str());
    }
    return true;
}

void SpriteFrameCache::storeFrame(SpriteFrame* frame, const std::string& name, const std::string& atlas)
{
    // Retain comes before the release below: when the same frame is stored again under its name,
    // releasing first could destroy it.
    frame->retain();
    // try_emplace leaves an existing entry untouched, so on a repeated name the old frame is still
    // there to be released before it is replaced.
    auto [slot, inserted] = frames_.try_emplace(name, frame);
    if (!inserted) {
        slot->second->release();
        slot->second = frame;
    }
    // If atlases A and B both define "ok", loading A then B moves the name to B's list, and
    // unloading A no longer removes it.
    for (auto& [owner, names] : framesByAtlas_) {
        if (owner != atlas) names.erase(name);
    }
    if (!atlas.empty()) framesByAtlas_[atlas].insert(name);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    if (frame == nullptr) {
        log(LogPriority::Error, kLogTag, "sprite frame %s: null frame not added", name.c_str());
        return;
    }
    // The empty atlas name means no owner: the frame outlasts the unloading of any atlas and
    // leaves by name, by replacement or when everything is cleared.
    storeFrame(frame, name, "");
}

// The cache keeps its reference; a caller that holds the frame beyond its removal must retain it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    const auto found = frames_.find(name);
    if (found != frames_.end()) return found->second;
    // insert tells whether the name is new to the set, which limits the message to the first miss.
    if (reportedMissing_.insert(name).second)
        log(LogPriority::Error, kLogTag, "sprite frame %s: not in the cache", name.c_str());
    return nullptr;
}

SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const
{
    const auto found = frames_.find(name);
    return found == frames_.end() ? nullptr : found->second;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    const auto atlas = framesByAtlas_.find(plist);
    if (atlas == framesByAtlas_.end()) return;
    for (const std::string& name : atlas->second) {
        const auto found = frames_.find(name);
        if (found == frames_.end()) continue;
        // Gives up only the cache's reference, so a frame retained elsewhere lives on.
        found->second->release();
        frames_.erase(found);
    }
    // Comes last because the loop walks the set inside this entry. It also clears the loaded mark,
    // so the atlas can be loaded again.
    framesByAtlas_.erase(atlas);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    const auto found = frames_.find(name);
    if (found == frames_.end()) return;
    found->second->release();
    frames_.erase(found);
    // Only the name leaves the lists; the atlas still counts as loaded, so adding it again does
    // not bring this frame back.
    for (auto& [owner, names] : framesByAtlas_) names.erase(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    std::map<std::string, SpriteFrame*> frames;
    // Both maps are emptied before any release, so no entry points to a frame that is being
    // destroyed.
    frames.swap(frames_);
    framesByAtlas_.clear();
    for (auto& entry : frames) entry.second->release();
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return framesByAtlas_.count(plist) > 0;
}

}  // namespace engine
