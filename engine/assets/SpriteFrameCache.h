#pragma once

#include <map>
#include <set>
#include <string>

namespace engine {

class SpriteFrame;

/// Sprite frames by name, loaded from atlases in the common plist format: "frames" maps each name
/// to {frame "{{x,y},{w,h}}", offset "{x,y}", rotated, sourceColorRect, sourceSize "{w,h}"} (format 2
/// and 3; format 0/1 keys x, y, width, height, offsetX, offsetY, originalWidth, originalHeight too);
/// "metadata" names the texture in "textureFileName", next to the plist. Rectangles are texture
/// pixels with y down from the top-left corner; offsets are pixels with y up.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    /// False (one log line) when the atlas or its texture cannot be loaded.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// nullptr when missing (logged once per name); never crashes.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    /// The same lookup without the log line for a missing frame: for callers that have another way.
    SpriteFrame* findSpriteFrame(const std::string& name) const;
    /// Removes the frames that this atlas added.
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    std::size_t getFrameCount() const { return frames_.size(); }

private:
    SpriteFrameCache() = default;
    /// Stores `frame` (retained) as `name`, owned by `atlas` ("" for none): the name leaves any
    /// other atlas's list, so removing that atlas later cannot take this frame.
    void storeFrame(SpriteFrame* frame, const std::string& name, const std::string& atlas);
    bool addFramesFromAtlas(const std::string& plist, const std::string& fullPath, const std::string* textureFile);
    std::map<std::string, SpriteFrame*> frames_;  // retained
    std::map<std::string, std::set<std::string>> framesByAtlas_;
    mutable std::set<std::string> reportedMissing_;
};

}  // namespace engine
