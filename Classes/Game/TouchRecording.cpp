/*
 * Turns touches and seeds into lines of text and back. The recorder writes a header and then one
 * flushed line per event; the replayer reads a whole recording into memory, checks it line by line
 * and hands the events out by frame. Formatting and parsing share the kind names, so both must
 * change together. A replayer is loaded first and then asked with rising frame numbers, since its
 * position only moves forward until the next load or parse.
 */
#include "Game/TouchRecording.h"

#include <algorithm>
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
    // Reached only by a value outside the enumerators; parsing refuses this name.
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
    // kind is left untouched when the name is unknown.
    return false;
}

}  // namespace

std::string formatTouchEvent(const TouchEvent& event)
{
    // The longest line fits: 6 characters of kind, 20 of frame, 11 of id, two floats of up to 15
    // and four spaces make 71.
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

// Reads the line word by word and stops at the first bad one. event is filled as the words are
// read, so after a false return it may be half set and must not be used. why is written only on
// refusal.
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
        // Taken as a word and range-checked afterwards: streaming "-1" straight into an unsigned
        // type would wrap it to 4294967295 instead of failing.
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
        if (!(in >> x >> y)) return refuse("point must be two finite numbers");
        event.point = engine::Vec2(static_cast<float>(x), static_cast<float>(y));
        // Finite as the floats the game keeps: 1e300 is a finite double but no float.
        if (!std::isfinite(event.point.x) || !std::isfinite(event.point.y))
            return refuse("point must be two finite numbers");
    }
    std::string rest;
    // Any further word refuses the line, so "seed 5 42 7" fails, while trailing spaces are skipped
    // by the stream and do no harm.
    if (in >> rest) return refuse("more than one event on the line");
    return true;
}

TouchRecorder::~TouchRecorder()
{
    close();
}

bool TouchRecorder::open(const std::string& path, std::string& error)
{
    // A recorder can be reopened: the earlier file is closed first. Mode "w" empties a file
    // already at the path. If opening fails, file_ is null and record does nothing.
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
    // Cleared so that a second close, such as the destructor's after an explicit one, does not
    // close the file twice.
    file_ = nullptr;
}

TouchReplayer::LoadResult TouchReplayer::load(const std::string& path, std::string& error)
{
    // Emptied before the first check, so a failed load never leaves the previous recording behind.
    events_.clear();
    next_ = 0;
    if (const std::string why = RecordingRules::checkFile(path); !why.empty()) {
        error = path + ": " + why;
        return std::filesystem::exists(path) ? LoadResult::Malformed : LoadResult::Unreadable;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return LoadResult::Unreadable;
    }
    std::string text;
    char buffer[64 * 1024];
    // The last, partly filled read fails the stream but still reports its bytes, hence the second
    // condition. A file of 100000 bytes comes as 65536, then 34464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > RecordingRules::kMaxBytes) {  // it grew since it was measured
            error = path + ": larger than " + std::to_string(RecordingRules::kMaxBytes >> 20) + " MB, not a recording";
            return LoadResult::Malformed;
        }
    }
    return parse(text, path, error);
}

// Walks the text line by line and keeps an event only when its line has no complaint in why. The
// first complaint empties the list and refuses the whole recording, naming the line, counted from
// 1 with comments and blank lines included.
TouchReplayer::LoadResult TouchReplayer::parse(const std::string& text, const std::string& name, std::string& error)
{
    events_.clear();
    next_ = 0;
    std::vector<int> down;  // the touch ids down now, at most kMaxTouchesDown
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++number;
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        const std::size_t length = stop - start;
        std::string why;
        // Tested before the '#', so comments are held to the length limit too.
        if (length > RecordingRules::kMaxLineBytes) {
            why = "line longer than " + std::to_string(RecordingRules::kMaxLineBytes) + " bytes";
        } else if (length > 0 && text[start] != '#') {
            TouchEvent event;
            const std::string line = text.substr(start, length);
            // Equal frames are allowed, as several touches can fall in one frame: 10, 10, 12 pass,
            // but a following 11 is refused.
            if (parseTouchEvent(line, event, &why) && !events_.empty() && event.frame < events_.back().frame)
                why = "not in frame order";
            const auto at = std::find(down.begin(), down.end(), event.id);
            // Nothing to track for a refused line or a seed. A seed event carries the default id
            // 0, which could otherwise be confused with touch 0.
            if (!why.empty() || event.kind == TouchEvent::Kind::Seed) {
            } else if (event.kind == TouchEvent::Kind::Down && at == down.end()) {
                // Compared before adding, so the list never grows past the limit. A down for an id
                // already in the list does not count twice.
                if (down.size() == RecordingRules::kMaxTouchesDown) {
                    why = "more than " + std::to_string(RecordingRules::kMaxTouchesDown) +
                          " touches down at once (a phone has ten fingers)";
                } else {
                    down.push_back(event.id);
                }
            } else if ((event.kind == TouchEvent::Kind::Up || event.kind == TouchEvent::Kind::Cancel) &&
                       at != down.end()) {
                down.erase(at);
            }
            if (why.empty()) events_.push_back(event);
        }
        if (!why.empty()) {
            error = name + ":" + std::to_string(number) + ": " + why;
            events_.clear();
            return LoadResult::Malformed;
        }
        // Steps over the newline. When the text ends with one, start equals the size and no empty
        // last line is counted.
        start = stop + 1;
    }
    return LoadResult::Loaded;
}

std::vector<TouchEvent> TouchReplayer::eventsFor(uint64_t frame)
{
    // Takes everything up to and including this frame, so events of skipped frames are still
    // delivered, once. With events at 3, 3 and 5, asking for 4 gives the first two and asking for
    // 5 gives the last.
    std::vector<TouchEvent> due;
    while (next_ < events_.size() && events_[next_].frame <= frame) due.push_back(events_[next_++]);
    return due;
}
