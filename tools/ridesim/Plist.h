// A small reader for the XML property lists that the shape files use. The game reads them
// with the engine's plist reader; this one exists so the ride model needs no engine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ridesim {

struct PlistValue {
    enum class Kind { Dict, Array, String, Real, Integer, Bool };
    Kind kind = Kind::String;
    std::map<std::string, PlistValue> dict;
    std::vector<PlistValue> array;
    std::string text;  // string payload, or the literal of a number
    double number = 0.0;
    bool boolean = false;

    /// The entry of a dictionary; stops the program with a message when it is missing.
    const PlistValue& at(const std::string& key) const;
};

/// Parses a whole file; returns false and fills error when it is not a readable plist.
bool readPlistFile(const std::string& path, PlistValue& root, std::string& error);
bool parsePlist(const std::string& text, PlistValue& root, std::string& error);

/// "{x,y}" to two numbers; false when the string is not a point.
bool parsePoint(const std::string& s, float& x, float& y);

}  // namespace ridesim
