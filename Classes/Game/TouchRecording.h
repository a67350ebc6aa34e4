#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/MathTypes.h"

/// A run's inputs as a small text file: the seeds set and every touch delivered, by frame.
///   # rolvena touches 1
///   seed <frame> <seed>
///   down|move|up|cancel <frame> <id> <x> <y>
/// Replaying the same lines into the same build gives the same runs, frame for frame.
struct TouchEvent {
    enum class Kind { Seed, Down, Move, Up, Cancel };
    Kind kind = Kind::Down;
    uint64_t frame = 0;
    uint32_t seed = 0;
    int id = 0;
    engine::Vec2 point;
};

class TouchRecorder {
public:
    TouchRecorder() = default;
    TouchRecorder(const TouchRecorder&) = delete;
    TouchRecorder& operator=(const TouchRecorder&) = delete;
    ~TouchRecorder();

    /// False (with `error` set) when the file cannot be written.
    bool open(const std::string& path, std::string& error);
    void record(const TouchEvent& event);
    void close();

private:
    std::FILE* file_ = nullptr;
};

class TouchReplayer {
public:
    enum class LoadResult { Loaded, Unreadable, Malformed };
    /// Unreadable: missing or not readable. Malformed: a directory, a file over RecordingRules'
    /// limits, or a line that is not an event in frame order (`error` names the file and line);
    /// nothing is kept then.
    LoadResult load(const std::string& path, std::string& error);
    /// The recording's text, read as load reads a file named `name`: Loaded or Malformed.
    LoadResult parse(const std::string& text, const std::string& name, std::string& error);
    /// The events of `frame`, in file order (the file is sorted by frame).
    std::vector<TouchEvent> eventsFor(uint64_t frame);
    bool isDone() const { return next_ >= events_.size(); }
    uint64_t lastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
    std::size_t size() const { return events_.size(); }

private:
    std::vector<TouchEvent> events_;
    std::size_t next_ = 0;
};

/// Parses one line; false, with the reason in `why`, when it is not a valid event (comments and
/// blank lines are not events). Frame numbers and seeds are checked as RecordingRules says.
bool parseTouchEvent(const std::string& line, TouchEvent& event, std::string* why = nullptr);
std::string formatTouchEvent(const TouchEvent& event);
