// Touch recordings as the replayer reads them: what it keeps, and every kind of bad or oversized
// input refused with its file and line before anything is played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Game/RecordingRules.h"
#include "Game/TouchRecording.h"

namespace {

constexpr const char* kHeader = "# rolvena touches 1\n";

/// "down F ID 1 1" for the ids first..last, at frame F.
std::string downs(int first, int last, int frame = 3)
{
    // All lines share one frame, so text appended after them must use the same frame or a later
    // one to stay in frame order.
    std::string text;
    for (int id = first; id <= last; ++id)
        text += "down " + std::to_string(frame) + " " + std::to_string(id) + " 1 1\n";
    return text;
}

TEST(TouchRecordingText, KeepsEveryEventUpToTenFingersDownAtOnce)
{
    // Seeds count as events, comments and blank lines do not. "A finger lifted" has 10 downs, 1 up
    // and 1 more down, which makes 12. The longest line is '#' plus 255 characters, exactly the
    // 256 bytes allowed without its newline.
    const struct {
        const char* name;
        std::string text;
        std::size_t events;
    } cases[] = {
        {"seeds and a tap", "seed 0 7\ndown 3 0 10.5 20\nmove 4 0 11 21\nup 5 0 11 21\nseed 9 8\n", 5},
        {"ten fingers", downs(0, 9), 10},
        {"a finger lifted makes room for another", downs(0, 9) + "up 3 4 1 1\n" + downs(10, 10), 12},
        {"a cancel lifts too", downs(0, 9) + "cancel 3 0 1 1\n" + downs(10, 10), 12},
        {"a finger down twice is one finger", downs(0, 9) + downs(5, 5), 11},
        {"the longest line", "#" + std::string(RecordingRules::kMaxLineBytes - 1, 'x') + "\nseed 0 1\n", 1},
        {"blank lines and comments", "\n# note\r\nup 2 0 1 1\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchReplayer replayer;
        std::string error;
        EXPECT_EQ(replayer.parse(kHeader + c.text, "t.txt", error), TouchReplayer::LoadResult::Loaded) << error;
        EXPECT_EQ(replayer.size(), c.events);
    }
}

TEST(TouchRecordingText, RefusesBadAndOversizedInputNamingTheLine)
{
    const struct {
        const char* name;
        std::string text;  // after the header
        int line;
        const char* says;
    } cases[] = {
        {"an eleventh finger", downs(0, 10), 12, "more than 10 touches down at once"},
        {"new ids and no releases", downs(0, 99), 12, "more than 10 touches down at once"},
        {"a long comment", "#" + std::string(RecordingRules::kMaxLineBytes, 'x') + "\n", 2,
         "line longer than 256 bytes"},
        {"a long event", "down 3 0 1 " + std::string(300, '1') + "\n", 2, "line longer than 256 bytes"},
        {"a long last line without a newline", std::string(100000, '#'), 2, "line longer than"},
        {"frames out of order", "up 9 0 1 1\nup 8 0 1 1\n", 3, "not in frame order"},
        {"not an event", "jump 3 0 1 1\n", 2, "not a touch event"},
        {"a point no float holds", "up 3 0 1 3e94\n", 2, "point must be two finite numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchReplayer replayer;
        std::string error;
        EXPECT_EQ(replayer.parse(kHeader + c.text, "bad.txt", error), TouchReplayer::LoadResult::Malformed);
        // rfind with position 0 can only match at the start, so this checks that the message
        // begins with file and line.
        EXPECT_EQ(error.rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // This includes the valid events before the bad line, such as the ten fingers ahead of the
        // eleventh.
        EXPECT_EQ(replayer.size(), 0u) << "nothing is kept of a refused recording";
    }
}

// A file over the size limit is refused from its size, before a byte of it is read.
TEST(TouchRecordingText, AFileOverTheLimitIsRefusedUnread)
{
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("rolvena-huge-" + std::to_string(::getpid()) + ".txt");
    // The temporary stream is closed at the end of this statement, so the header is on disk before
    // the file is resized.
    std::ofstream(file) << kHeader;
    std::filesystem::resize_file(file, RecordingRules::kMaxBytes + 1);  // sparse: no disk used
    TouchReplayer replayer;
    std::string error;
    EXPECT_EQ(replayer.load(file.string(), error), TouchReplayer::LoadResult::Malformed);
    // The message has no line number, unlike those for malformed text, since no line has been
    // read.
    EXPECT_EQ(error, file.string() + ": larger than 64 MB, not a recording");
    std::filesystem::remove(file);
}

}  // namespace
