// The bodies of the game's shape files (player.plist, road_N.plist), read once and then
// attached to Box2D bodies the way the game's shape cache does it.
#pragma once

#include <box2d/box2d.h>

#include <map>
#include <string>
#include <vector>

namespace ridesim {

constexpr float kContentScale = 2.0f;  // a file unit is half a point

struct ShapeFixture {
    float friction = 0.0f;
    float density = 0.0f;
    float restitution = 0.0f;
    bool isSensor = false;
    b2Filter filter;
    std::vector<std::vector<b2Vec2>> polygons;  // file units, as written
};

struct ShapeBody {
    std::vector<ShapeFixture> fixtures;
};

class ShapeLibrary {
public:
    /// Adds every body of one file; false (with a message) when it cannot be read.
    bool addFile(const std::string& path, std::string& error);
    const ShapeBody* find(const std::string& name) const;
    /// One Box2D fixture per polygon, in file order; the body must exist.
    void addFixturesToBody(b2Body* body, const std::string& name) const;

private:
    std::map<std::string, ShapeBody> bodies_;
    float ptmRatio_ = 32.0f;
};

}  // namespace ridesim
