#include "Game/TouchRecording.h"

#include <cinttypes>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "Game/RecordingRules.h"

namespace {

constexpr const char* kHeader = "# rolvena touches 1";

const char* kindName(TouchEvent::Kind kind)
{
    switch (kind) {
    case TouchEvent::Kind::Seed: return "seed";
    case TouchEvent::Kind::Down: return "down";
    case TouchEvent::Kind::Move: return "move";
    case TouchEvent::Kind::Up: return "up";
    case TouchEvent::Kind::Cancel: return "cancel";
    }
    return "?";
}

bool kindFromName(const std::string& name, TouchEvent::Kind& kind)
{
    static const std::pair<const char*, TouchEvent::Kind> kKinds[] = {
        {"seed", TouchEvent::Kind::Seed}, {"down", TouchEvent::Kind::Down},     {"move", TouchEvent::Kind::Move},
        {"up", TouchEvent::Kind::Up},     {"cancel", TouchEvent::Kind::Cancel},
    };
    for (const auto& [n, k] : kKinds) {
        if (name == n) {
            kind = k;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string formatTouchEvent(const TouchEvent& event)
{
    char line[128];
    if (event.kind == TouchEvent::Kind::Seed) {
        std::snprintf(line, sizeof line, "seed %" PRIu64 " %" PRIu32, event.frame, event.seed);
    } else {
        // %.9g keeps every float bit, so a replay touches exactly the same point.
        std::snprintf(line, sizeof line, "%s %" PRIu64 " %d %.9g %.9g", kindName(event.kind), event.frame, event.id,
                      static_cast<double>(event.point.x), static_cast<double>(event.point.y));
    }
    return line;
}

bool parseTouchEvent(const std::string& line, TouchEvent& event, std::string* why)
{
    const auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    std::istringstream in(line);
    std::string name;
    std::string frame;
    if (!(in >> name) || !kindFromName(name, event.kind)) return refuse("not a touch event");
    if (!(in >> frame) || !RecordingRules::parseFrame(frame, event.frame))
        return refuse("frame number must be a whole number from 0 to " + std::to_string(RecordingRules::kMaxFrame) +
                      " (24 h at 60 fps)");
    if (event.kind == TouchEvent::Kind::Seed) {
        std::string seed;
        uint64_t value = 0;
        if (!(in >> seed) || !RecordingRules::parseUnsigned(seed, std::numeric_limits<uint32_t>::max(), value))
            return refuse("seed must be a whole number from 0 to 4294967295");
        event.seed = static_cast<uint32_t>(value);
    } else {
        std::string id;
        uint64_t value = 0;
        if (!(in >> id) || !RecordingRules::parseUnsigned(id, std::numeric_limits<int>::max(), value))
            return refuse("touch id must be a whole number from 0");
        event.id = static_cast<int>(value);
        double x = 0.0, y = 0.0;
        if (!(in >> x >> y) || !std::isfinite(x) || !std::isfinite(y))
            return refuse("point must be two finite numbers");
        event.point = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
    }
    std::string rest;
    if (in >> rest) return refuse("more than one event on the line");
    return true;
}

TouchRecorder::~TouchRecorder()
{
    close();
}

bool TouchRecorder::open(const std::string& path, std::string& error)
{
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write " + path;
        return false;
    }
    std::fprintf(file_, "%s\n", kHeader);
    return true;
}

void TouchRecorder::record(const TouchEvent& event)
{
    if (!file_) return;
    std::fprintf(file_, "%s\n", formatTouchEvent(event).c_str());
    std::fflush(file_);  // a recording of a crashed game is the most useful one
}

void TouchRecorder::close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

TouchReplayer::LoadResult TouchReplayer::load(const std::string& path, std::string& error)
{
    events_.clear();
    next_ = 0;
    if (const std::string why = RecordingRules::checkFile(path); !why.empty()) {
        error = path + ": " + why;
        return std::filesystem::exists(path) ? LoadResult::Malformed : LoadResult::Unreadable;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return LoadResult::Unreadable;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        TouchEvent event;
        std::string why;
        if (parseTouchEvent(line, event, &why) && !events_.empty() && event.frame < events_.back().frame)
            why = "not in frame order";
        if (!why.empty()) {
            error = path + ":" + std::to_string(number) + ": " + why;
            events_.clear();
            return LoadResult::Malformed;
        }
        events_.push_back(event);
    }
    return LoadResult::Loaded;
}

std::vector<TouchEvent> TouchReplayer::eventsFor(uint64_t frame)
{
    std::vector<TouchEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
    return due;
}
