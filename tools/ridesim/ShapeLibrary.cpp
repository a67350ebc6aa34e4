/*
 * Loads polygon shapes from plist files and attaches them to Box2D bodies. Loading checks each
 * body and stores it by name in file units; attaching finds the name, scales the points to metres
 * and makes the fixtures. One scale ratio serves the whole library and each load replaces it, so
 * files used together need the same ratio and must be loaded before attaching.
 */
#include "ShapeLibrary.h"

#include "Plist.h"

#include <cstdio>
#include <cstdlib>

namespace ridesim {

bool ShapeLibrary::addFile(const std::string& path, std::string& error) {
    PlistValue root;
    if (!readPlistFile(path, root, error)) return false;
    ptmRatio_ = static_cast<float>(root.at("metadata").at("ptm_ratio").number);
    // Bodies are stored one at a time, so a failure further on leaves the earlier ones, and the
    // new ratio, in place.
    for (const auto& [name, body] : root.at("bodies").dict) {
        ShapeBody out;
        for (const PlistValue& f : body.at("fixtures").array) {
            ShapeFixture fx;
            fx.friction = static_cast<float>(f.at("friction").number);
            fx.density = static_cast<float>(f.at("density").number);
            fx.restitution = static_cast<float>(f.at("restitution").number);
            fx.isSensor = f.at("isSensor").boolean;
            fx.filter.categoryBits = static_cast<uint16>(f.at("filter_categoryBits").number);
            fx.filter.maskBits = static_cast<uint16>(f.at("filter_maskBits").number);
            fx.filter.groupIndex = static_cast<int16>(f.at("filter_groupIndex").number);
            if (f.at("fixture_type").text != "POLYGON") {
                error = path + ": body " + name + " has a fixture that is not a polygon";
                return false;
            }
            for (const PlistValue& poly : f.at("polygons").array) {
                // addFixturesToBody copies points into a fixed array of this size without checking
                // again, so a longer polygon has to be stopped here.
                if (poly.array.size() > b2_maxPolygonVertices) {
                    error = path + ": body " + name + " has a polygon of more than 8 points";
                    return false;
                }
                std::vector<b2Vec2> pts;
                for (const PlistValue& p : poly.array) {
                    float x = 0.0f, y = 0.0f;
                    if (!parsePoint(p.text, x, y)) {
                        error = path + ": bad point \"" + p.text + "\"";
                        return false;
                    }
                    pts.emplace_back(x, y);
                }
                fx.polygons.push_back(std::move(pts));
            }
            out.fixtures.push_back(std::move(fx));
        }
        // A body of the same name from an earlier file is replaced.
        bodies_[name] = std::move(out);
    }
    return true;
}

const ShapeBody* ShapeLibrary::find(const std::string& name) const {
    auto it = bodies_.find(name);
    return it == bodies_.end() ? nullptr : &it->second;
}

void ShapeLibrary::addFixturesToBody(b2Body* body, const std::string& name) const {
    const ShapeBody* shape = find(name);
    if (!shape) {
        std::fprintf(stderr, "ridesim: no shape body \"%s\"\n", name.c_str());
        std::abort();
    }
    // With a ratio of 32 this is 1 / 32 / 2 = 0.015625, so 64 file units make one metre.
    const float toMetres = 1.0f / ptmRatio_ / kContentScale;
    for (const ShapeFixture& fx : shape->fixtures) {
        for (const auto& poly : fx.polygons) {
            b2Vec2 verts[b2_maxPolygonVertices];
            for (size_t i = 0; i < poly.size(); ++i) verts[i] = toMetres * poly[i];
            b2PolygonShape ps;
            ps.Set(verts, static_cast<int32>(poly.size()));
            b2FixtureDef def;
            def.shape = &ps;
            def.friction = fx.friction;
            def.density = fx.density;
            def.restitution = fx.restitution;
            def.isSensor = fx.isSensor;
            def.filter = fx.filter;
            // Box2D clones the shape here, so verts and ps can live on the stack for one pass.
            body->CreateFixture(&def);
        }
    }
}

}  // namespace ridesim
