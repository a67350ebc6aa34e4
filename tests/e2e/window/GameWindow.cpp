/*
 * Runs the game as a child process and lets a test follow, steer and measure it. A reader thread
 * turns the child's two pipes into one list of lines, which the wait methods search under a shared
 * mutex, sleeping on a condition variable until more arrives. Window work starts a short-lived
 * xdotool or import through runTool, while XdoSession keeps one xdotool open on a pipe. A grab
 * goes to an image file, comes back as pixels and is measured in boxes that DesignMapping derives
 * from design points. GameWindow::find has to succeed before the calls that name the window by
 * id_.
 */
#include "GameWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

namespace window_test {

namespace {

constexpr Millis kPollStep = 20ms;
// "D/SdlGLView: frame 123 shown", logged after each swap
const std::string kFrameShown = R"(D/SdlGLView: frame (\d+) shown$)";

// The pointers lead into the strings of argv, which must outlive the result and stay unchanged.
// The null at the end is how exec finds the end of the list.
std::vector<char*> cArgs(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

// A program that cannot be executed yields 127 from the child; -1 stands for a failed pipe or
// fork, or a death by signal.
int runTool(const std::vector<std::string>& argv, std::string* out)
{
    int pipeFds[2];
    // Close-on-exec keeps these descriptors out of other launched programs, where a stray write
    // end would hold back the end of the output. The copy dup2 makes for stdout lacks the flag and
    // survives exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    // Built before the fork: a reader thread may hold the allocator's lock at that moment, and the
    // child could then hang on allocating.
    std::vector<char*> args = cArgs(argv);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or print twice.
        _exit(127);
    }
    // While the parent holds this write end, read cannot report the end of the output.
    close(pipeFds[1]);
    std::string text;
    std::array<char, 4096> buffer;
    // The pipe is drained before waitpid, since a tool that fills it would block on writing and
    // not exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// If a pipe or the fork fails, no reader starts: waitFor then runs to its timeout and waitExit
// gives -1 at once.
GameProcess::GameProcess(const std::vector<std::string>& args)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    // The tests follow the game by its debug lines.
    std::vector<std::string> argv = {ROLVENA_BINARY, "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs = cArgs(argv);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid_ < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return;
    }
    // The reader takes over both read ends and closes them. They are captured by value because the
    // arrays end with the constructor.
    reader_ = std::thread([this, out = outPipe[0], err = errPipe[0]] { readOutput(out, err); });
}

GameProcess::~GameProcess()
{
    // The kill comes before the join, as the reader ends only when the pipes close. After the join
    // lines_ can be read without the lock.
    kill();
    if (reader_.joinable()) reader_.join();
    if (!logFile_.empty()) {
        std::ofstream out(logFile_);
        for (const Line& line : lines_) out << (line.fromStdout ? "out| " : "err| ") << line.text << "\n";
    }
}

void GameProcess::kill()
{
    // Once reaped, the process id may belong to another process, so it must not be signalled
    // again.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

void GameProcess::readOutput(int outFd, int errFd)
{
    std::array<pollfd, 2> fds = {pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
    // One remainder per stream, so that half a line from stdout is not joined to text from stderr.
    std::array<std::string, 2> partial;
    std::array<char, 8192> buffer;
    int open = 2;
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors, so a closed stream can keep its place in the array.
            // A hang-up without data is read as well, because the read of 0 bytes is what closes
            // the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            partial[i].append(buffer.data(), static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            // Only whole lines are published: "ab" followed by "c\nde" gives the line "abc" and
            // leaves "de" for the next read.
            for (std::size_t end; (end = partial[i].find('\n')) != std::string::npos;) {
                lines_.push_back(Line{i == 0, partial[i].substr(0, end)});
                partial[i].erase(0, end + 1);
            }
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < partial.size(); ++i) {
        // A last line without a newline, as a crash can leave, is kept too.
        if (!partial[i].empty()) lines_.push_back(Line{i == 0, partial[i]});
    }
    // Set under the same lock as the last lines, so a waiter that sees it has those lines to
    // search as well.
    outputClosed_ = true;
    changed_.notify_all();
}

GameProcess::Match GameProcess::waitFor(const std::string& pattern, std::size_t from, Millis timeout)
{
    const std::regex re(pattern);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // Kept across waits, so a line is tested once however often the reader wakes this thread.
    std::size_t next = from;
    while (true) {
        for (; next < lines_.size(); ++next) {
            std::smatch found;
            if (std::regex_search(lines_[next].text, found, re)) {
                Match match;
                match.found = true;
                match.index = next;
                for (const auto& group : found) match.groups.push_back(group.str());
                return match;
            }
        }
        // Checked after the scan, so a match in the last output is still found after the process
        // has gone.
        if (outputClosed_) return {};
        // A timeout ends the wait only when no untested line has arrived meanwhile. With a timeout
        // of 0 the lines already there are still searched.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next >= lines_.size()) return {};
    }
}

// With atLeast 10 and lines for frames 8, 9 and 12, the first two are passed over and 12 is
// returned. One deadline covers all the searches.
long long GameProcess::waitForFrame(unsigned long long atLeast, std::size_t from, Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        // Past the deadline the time left is negative; 0 still lets waitFor look through lines
        // that have already come.
        const Match shown = waitFor(kFrameShown, from, std::max(left, Millis(0)));
        if (!shown) return -1;
        const unsigned long long frame = std::stoull(shown.groups[1]);
        if (frame >= atLeast) return static_cast<long long>(frame);
        from = shown.index + 1;
    }
}

// Counts frame lines, not frame numbers: from lines for 7, 8 and 9 a count of 3 returns 9. A count
// of 0 returns -1 without waiting.
long long GameProcess::waitFramesShown(std::size_t from, unsigned long long count, Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    long long frame = -1;
    for (unsigned long long i = 0; i < count; ++i) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        const Match shown = waitFor(kFrameShown, from, std::max(left, Millis(0)));
        if (!shown) return -1;
        frame = std::stoll(shown.groups[1]);
        from = shown.index + 1;
    }
    return frame;
}

std::size_t GameProcess::lineCount() const
{
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::vector<GameProcess::Line> GameProcess::lines() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers can walk the lines without the lock while the reader adds more.
    return lines_;
}

std::vector<std::string> GameProcess::stdoutLines() const
{
    std::vector<std::string> out;
    for (const Line& line : lines()) {
        if (line.fromStdout) out.push_back(line.text);
    }
    return out;
}

std::string GameProcess::stderrText() const
{
    const std::regex frame(kFrameShown);
    std::string text;
    for (const Line& line : lines()) {
        if (!line.fromStdout && !std::regex_search(line.text, frame)) text += line.text + "\n";
    }
    return text;
}

int GameProcess::terminate(Millis timeout)
{
    if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
    return waitExit(timeout);
}

int GameProcess::waitExit(Millis timeout)
{
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // If the process was reaped earlier, the loop is skipped and the stored status is decoded
    // again, so a repeated call gives the same answer.
    while (!reaped_) {
        const pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill();
            return -1;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    if (reader_.joinable()) reader_.join();  // the output is complete once the pipes close
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

XdoSession::XdoSession()
{
    // This holds for the whole test process, and programs launched later inherit the ignored
    // signal through exec.
    signal(SIGPIPE, SIG_IGN);  // a dead xdotool makes send fail, not the test die
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv = {"xdotool", "-"};
    std::vector<char*> args = cArgs(argv);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[0], STDIN_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    // With the parent's read end closed, writing to an xdotool that has gone fails instead of
    // filling the pipe.
    close(pipeFds[0]);
    if (pid_ < 0) {
        close(pipeFds[1]);
        return;
    }
    input_ = pipeFds[1];
}

XdoSession::~XdoSession()
{
    // Must come before waitpid, which would otherwise wait for a child that is itself waiting for
    // input.
    if (input_ >= 0) close(input_);  // xdotool ends at the end of its input
    if (pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool XdoSession::send(const std::string& command)
{
    if (input_ < 0) return false;
    const std::string line = command + "\n";
    // True means that the pipe took the whole line, not that xdotool has carried it out.
    return write(input_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// There is no bounds check, so callers must keep x and y inside the picture. In a picture 10 wide,
// (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
Picture::Rgb Picture::at(int x, int y) const
{
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The right and bottom edges are exclusive. A box that is empty or wholly outside gives 0.0 rather
// than a division by zero.
double Picture::share(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const
{
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    std::size_t total = 0;
    std::size_t hits = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            ++total;
            if (test(at(x, y))) ++hits;
        }
    }
    return total ? static_cast<double>(hits) / static_cast<double>(total) : 0.0;
}

double Picture::brightness(int x0, int y0, int x1, int y1) const
{
    double sum = 0.0;
    std::size_t total = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const Rgb c = at(x, y);
            sum += (c.r + c.g + c.b) / 3.0;
            ++total;
        }
    }
    return total ? sum / static_cast<double>(total) : 0.0;
}

std::size_t Picture::colourCount() const
{
    std::unordered_map<int, std::size_t> counts;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            // Packs a colour into one key with 8 bits per channel: (255, 128, 0) becomes 0xFF8000.
            ++counts[(c.r << 16) | (c.g << 8) | c.b];
        }
    }
    return counts.size();
}

double Picture::commonestShare() const
{
    std::unordered_map<int, std::size_t> counts;
    std::size_t most = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(x, y);
            most = std::max(most, ++counts[(c.r << 16) | (c.g << 8) | c.b]);
        }
    }
    return width * height > 0 ? static_cast<double>(most) / (static_cast<double>(width) * height) : 0.0;
}

// The tighter side sets the scale and the rest is split into equal margins: 800 x 600 gives
// min(2.5, 1.25) = 1.25, left 200 and bottom 0.
DesignMapping::DesignMapping(int windowWidth, int windowHeight) : height_(windowHeight)
{
    constexpr double kDesignWidth = 320.0;
    constexpr double kDesignHeight = 480.0;
    scale_ = std::min(windowWidth / kDesignWidth, windowHeight / kDesignHeight);
    left_ = (windowWidth - kDesignWidth * scale_) / 2.0;
    bottom_ = (windowHeight - kDesignHeight * scale_) / 2.0;
}

// Flips y, since design rows count upwards: in an 800 x 600 window (160, 240) becomes (400, 300).
// The cast drops fractions, so toDesign may not return exactly the same point.
void DesignMapping::toPixel(double x, double y, int& px, int& py) const
{
    px = static_cast<int>(left_ + x * scale_);
    py = static_cast<int>(height_ - (bottom_ + y * scale_));
}

void DesignMapping::toDesign(int px, int py, double& x, double& y) const
{
    x = (px - left_) / scale_;
    y = (height_ - py - bottom_) / scale_;
}

DesignMapping::Box DesignMapping::box(double x, double y, double hw, double hh) const
{
    Box b{};
    // Adding hh goes up in design space and so gives the smaller pixel row, which keeps y0 above
    // y1.
    toPixel(x - hw, y + hh, b.x0, b.y0);
    toPixel(x + hw, y - hh, b.x1, b.y1);
    return b;
}

bool GameWindow::find(pid_t pid, Millis timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string out;
        if (runTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out) == 0) {
            // xdotool prints one window id per line; the first is taken if there are several.
            const std::string first = out.substr(0, out.find('\n'));
            if (!first.empty()) {
                id_ = first;
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool GameWindow::size(int& width, int& height) const
{
    std::string out;
    if (runTool({"xdotool", "getwindowgeometry", "--shell", id_}, &out) != 0) return false;
    const std::regex w("WIDTH=(\\d+)");
    const std::regex h("HEIGHT=(\\d+)");
    std::smatch mw;
    std::smatch mh;
    // Both values must be present before either output is written, so a failed call leaves them as
    // they were.
    if (!std::regex_search(out, mw, w) || !std::regex_search(out, mh, h)) return false;
    width = std::stoi(mw[1]);
    height = std::stoi(mh[1]);
    return true;
}

bool GameWindow::resize(int width, int height, Millis timeout)
{
    if (runTool({"xdotool", "windowsize", id_, std::to_string(width), std::to_string(height)}) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int w = 0;
        int h = 0;
        // xdotool returns once the request is sent, so the size is polled until both sides match.
        if (size(w, h) && w == width && h == height) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool GameWindow::moveTo(int px, int py) const
{
    return runTool({"xdotool", "mousemove", "--window", id_, std::to_string(px), std::to_string(py)}) == 0;
}

bool GameWindow::clickAt(int px, int py) const
{
    // Move and click share one xdotool run, which keeps them in order without a second program
    // start between them.
    return runTool({"xdotool", "mousemove", "--window", id_, std::to_string(px), std::to_string(py), "click", "1"}) ==
           0;
}

// Acts wherever the pointer is, so moveTo has to come first; the button stays down until release.
bool GameWindow::press() const
{
    return runTool({"xdotool", "mousedown", "1"}) == 0;
}

bool GameWindow::release() const
{
    return runTool({"xdotool", "mouseup", "1"}) == 0;
}

bool GameWindow::grab(const std::filesystem::path& file, Picture& picture) const
{
    if (runTool({"import", "-silent", "-window", id_, file.string()}) != 0) return false;
    return loadPng(file, picture);
}

void expectProbes(const Picture& picture, const DesignMapping& mapping, const std::vector<Probe>& probes,
                  const std::string& screen)
{
    for (const Probe& probe : probes) {
        const DesignMapping::Box b = mapping.box(probe.x, probe.y, probe.halfWidth, probe.halfHeight);
        // EXPECT rather than ASSERT, so one failing probe does not hide the others.
        EXPECT_GE(picture.share(b.x0, b.y0, b.x1, b.y1, probe.test), probe.minShare)
            << screen << ": " << probe.what << " (pixels " << b.x0 << "," << b.y0 << " to " << b.x1 << "," << b.y1
            << ")";
    }
}

bool GameWindow::grabDrawn(const std::filesystem::path& file, Picture& picture, Millis timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // A failed grab is retried like a flat one. The deadline is checked afterwards, so there
        // is at least one attempt.
        if (grab(file, picture) && picture.colourCount() > 1) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
}

bool loadPng(const std::filesystem::path& file, Picture& picture)
{
    int channels = 0;
    // The 3 makes stb_image deliver RGB whatever the file holds, which the three bytes per pixel
    // in Picture::at rely on; channels only receives the file's own count.
    unsigned char* data = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3);
    if (!data) return false;
    picture.rgb.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(data);
    return true;
}

std::filesystem::path testDirectory()
{
    // This is null outside a running test, so the function must be called from a test or its
    // fixture.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart the runs of other build trees on the same machine.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "rolvena-e2e" /
        (std::string("window.") + info->test_suite_name() + "." + info->name() + "." + std::to_string(getpid()));
    // Clears what an earlier process with the same id left. A second call within one test empties
    // the directory again.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

bool haveDisplay()
{
    // Only the variable is looked at, and an empty one counts as no display; no connection is
    // tried.
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

}  // namespace window_test
