#include "TouchRecording.h"

#include <cinttypes>
#include <cmath>
#include <fstream>
#include <sstream>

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
        {"seed", TouchEvent::Kind::Seed}, {"down", TouchEvent::Kind::Down}, {"move", TouchEvent::Kind::Move},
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

bool parseTouchEvent(const std::string& line, TouchEvent& event)
{
    std::istringstream in(line);
    std::string name;
    if (!(in >> name) || !kindFromName(name, event.kind)) return false;
    if (!(in >> event.frame)) return false;
    if (event.kind == TouchEvent::Kind::Seed) {
        if (!(in >> event.seed)) return false;
    } else {
        double x = 0.0, y = 0.0;
        if (!(in >> event.id >> x >> y) || !std::isfinite(x) || !std::isfinite(y)) return false;
        event.point = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
    }
    std::string rest;
    return !(in >> rest);
}

TouchRecorder::~TouchRecorder() { close(); }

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

bool TouchReplayer::load(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    events_.clear();
    next_ = 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        TouchEvent event;
        if (!parseTouchEvent(line, event) || (!events_.empty() && event.frame < events_.back().frame)) {
            error = path + ":" + std::to_string(number) + ": not a touch event in frame order";
            return false;
        }
        events_.push_back(event);
    }
    return true;
}

std::vector<TouchEvent> TouchReplayer::eventsFor(uint64_t frame)
{
    std::vector<TouchEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
    return due;
}
