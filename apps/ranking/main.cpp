// rolvena-ranking: the world ranking's server. HTTP on one address, storage in SQLite (default)
// or PostgreSQL, and a verification worker that re-rides every submitted run.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Database.h"
#include "HttpApi.h"
#include "RideRuntime.h"
#include "Store.h"
#include "Worker.h"

namespace {

using namespace ranking;

// Filled by parseOptions and only read after that. Once parsing succeeds, exactly one of dataDir
// and databaseUrl is set, and at least one of http and worker is true. A threads of 0 and an empty
// workerName stand for values that serve works out itself.
struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string dataDir;
    std::string databaseUrl;
    bool http = true;
    bool worker = true;
    std::string workerName;
    std::string resources = RideRuntime::defaultResources();
    int threads = 0;
    ApiSettings api;
    int64_t rideAllowanceMs = 2000;
    int64_t ticketHours = 24;
    int64_t leaseSeconds = 60;
};

// Goes to stdout for --help and to stderr after an error. The defaults in it are written by hand,
// so changing one in Options means changing it here too.
const char* const kUsage =
    "usage: rolvena-ranking [--listen HOST:PORT] (--data DIR | --database postgresql://...)\n"
    "  --listen HOST:PORT      address to serve on (default 127.0.0.1:8787; port 0 picks a free one)\n"
    "  --data DIR              keep everything in DIR/ranking.sqlite\n"
    "  --database URL          use this PostgreSQL database instead (shared by several processes)\n"
    "  --no-worker             serve only; other processes verify\n"
    "  --worker-only           verify only; no HTTP\n"
    "  --worker-name NAME      this worker's name in the database and the log (default host-pid)\n"
    "  --resources DIR         the game's Resources, for re-riding runs\n"
    "  --threads N             HTTP threads, one a kept-alive connection (default: 4 a core, at least 64)\n"
    "  --cors-origin ORIGIN    a page origin that may call the API from a script (repeatable)\n"
    "  --rate-address N        tickets and submissions a minute from one address (default 120)\n"
    "  --rate-key N            tickets and submissions a minute of one key (default 30)\n"
    "  --ride-allowance-ms N   how much sooner than its ride takes a run may arrive (default 2000)\n"
    "  --ticket-hours N        how long a ticket may wait for its run (default 24)\n"
    "  --lease-seconds N       how long a worker holds a run before another may take it (default 60)\n";

// Takes bare digits only, no sign or space, and at most 12 of them, so std::stoll cannot overflow.
// The number is stored before the range check, so use it only after a true result: 70000 against 0
// to 65535 returns false with 70000 already in `out`.
bool parseNumber(const std::string& text, long long low, long long high, long long& out)
{
    if (text.empty() || text.size() > 12) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    out = std::stoll(text);
    return out >= low && out <= high;
}

/// "" or what is wrong.
std::string parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Taking a value moves i on, so the loop does not read that argument again as a flag.
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        long long number = 0;
        // Flags without a value have to be matched before value(text) is reached in this chain, or
        // they would swallow the argument after them.
        if (flag == "--no-worker") {
            options.worker = false;
        } else if (flag == "--worker-only") {
            options.http = false;
        } else if (flag == "--help") {
            return "help";
        } else if (!value(text)) {
            return flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument " + flag;
        } else if (flag == "--listen") {
            // The last colon splits host from port, so a host with colons of its own stays whole:
            // ::1:8787 gives ::1 and 8787.
            const std::size_t colon = text.rfind(':');
            if (colon == std::string::npos || !parseNumber(text.substr(colon + 1), 0, 65535, number)) {
                return "--listen wants HOST:PORT";
            }
            options.host = text.substr(0, colon);
            options.port = static_cast<int>(number);
        } else if (flag == "--data") {
            options.dataDir = text;
        } else if (flag == "--database") {
            if (text.rfind("postgresql://", 0) != 0 && text.rfind("postgres://", 0) != 0) {
                return "--database wants a postgresql:// URL";
            }
            options.databaseUrl = text;
        } else if (flag == "--worker-name") {
            options.workerName = text;
        } else if (flag == "--resources") {
            options.resources = text;
        } else if (flag == "--cors-origin") {
            options.api.corsOrigins.push_back(text);
        } else if (!parseNumber(text, 0, 1000000000, number)) {
            // The flags below all take a number, so one parse serves them. The upper bound of
            // 1000000000 also keeps the cast to int for --threads from overflowing.
            return flag + " wants a whole number";
        } else if (flag == "--threads") {
            options.threads = static_cast<int>(number);
        } else if (flag == "--rate-address") {
            options.api.addressPerMinute = static_cast<double>(number);
        } else if (flag == "--rate-key") {
            options.api.keyPerMinute = static_cast<double>(number);
        } else if (flag == "--ride-allowance-ms") {
            options.rideAllowanceMs = number;
        } else if (flag == "--ticket-hours") {
            options.ticketHours = number;
        } else if (flag == "--lease-seconds") {
            options.leaseSeconds = number;
        } else {
            return "unknown flag " + flag;
        }
    }
    // Comparing the two emptiness tests refuses both wrong cases at once: neither given (true ==
    // true) and both given (false == false).
    if (options.dataDir.empty() == options.databaseUrl.empty()) return "give one of --data DIR and --database URL";
    if (!options.http && !options.worker) return "--no-worker and --worker-only leave nothing to do";
    return "";
}

// Builds the whole line first and hands it over in one write, because the main thread, the signal
// thread and the worker may all log at the same time. A failed write is ignored.
void logLine(const std::string& line)
{
    const std::string text = "rolvena-ranking: " + line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

/// cpp-httplib listens with a backlog of 5, fixed in Debian's build of it: a burst of new
/// connections overflows it, and the connections dropped there fail on their first read. Listening
/// again on the bound socket (found among this process's sockets by its port) widens it.
void widenListenBacklog(int port)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_storage address{};
        socklen_t addressSize = sizeof address;
        // getsockopt fails on descriptors that are not sockets, and connected sockets report 0, so
        // only listening sockets get past this test.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0) continue;
        const int bound = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                                        : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        // Calling listen on a socket that already listens just changes its backlog, which the
        // kernel still caps at its own limit.
        if (bound == port) ::listen(fd, SOMAXCONN);
    }
}

// Opens the storage, starts the parts the options ask for and blocks until they have stopped. The
// order of the locals is a lifetime rule: they are destroyed in reverse, so the worker goes before
// the runtime and the store it was given, and the store before the database. Both threads use
// these locals by reference and are joined before the final return.
int serve(const Options& options)
{
    if (!options.dataDir.empty()) std::filesystem::create_directories(options.dataDir);
    std::unique_ptr<Database> database = openDatabase(options.dataDir, options.databaseUrl);
    database->migrate();
    StoreSettings storeSettings;
    storeSettings.ticketLifetimeMs = options.ticketHours * 3600 * 1000;
    Store store(*database, storeSettings);

    std::unique_ptr<RideRuntime> runtime;
    std::unique_ptr<Worker> worker;
    if (options.worker) {
        runtime = std::make_unique<RideRuntime>(options.resources);
        WorkerSettings settings;
        char host[64] = "host";
        // The array starts as "host" with zeros after it. Passing one byte less than its size
        // keeps the last zero, so even a cut-off name stays terminated.
        gethostname(host, sizeof host - 1);
        settings.name =
            options.workerName.empty() ? std::string(host) + "-" + std::to_string(getpid()) : options.workerName;
        settings.leaseMs = options.leaseSeconds * 1000;
        settings.rideAllowanceMs = options.rideAllowanceMs;
        worker = std::make_unique<Worker>(store, *runtime, settings, logLine);
    }

    httplib::Server server;
    std::optional<HttpApi> api;
    if (options.http) {
        // A thread a connection while it is kept alive: many more threads than cores.
        const std::size_t threads = options.threads > 0 ? static_cast<std::size_t>(options.threads)
                                                        : std::max(64u, 4 * std::thread::hardware_concurrency());
        // hardware_concurrency may return 0, and the floor of 64 covers that too. 8 cores give
        // max(64, 32) = 64 threads, 32 cores give 128.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // The worker pointer stays null under --no-worker, so the callback has to test it before
        // waking anything.
        api.emplace(store, options.api, [&worker] {
            if (worker) worker->wake();
        });
        api->install(server);
        int port = options.port;
        if (port == 0) {
            // With port 0 the system picks the port, and it is read back here because the backlog
            // search and the log line need the real one.
            port = server.bind_to_any_port(options.host);
        } else if (!server.bind_to_port(options.host, port)) {
            port = -1;
        }
        if (port < 0) {
            logLine("cannot listen on " + options.host + ":" + std::to_string(options.port));
            // Neither thread has been started yet, so there is nothing to stop or join on this way
            // out.
            return 1;
        }
        widenListenBacklog(port);
        logLine("listening on http://" + options.host + ":" + std::to_string(port) + " (" + database->kind() + ")");
    }

    // SIGTERM and SIGINT are taken by one thread; the server and the worker stop cleanly.
    std::atomic<bool> stopping{false};
    std::thread signals([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        int signal = 0;
        sigwait(&set, &signal);
        // Set before server.stop(), so when that call makes listen_after_bind return, the main
        // thread sees a requested stop and does not raise SIGTERM a second time.
        stopping = true;
        logLine("stopping");
        if (options.http) server.stop();
        if (worker) worker->stop();
    });

    std::thread verifier;
    if (worker) {
        logLine("worker " + std::string(options.http ? "" : "only ") + "verifying runs");
        verifier = std::thread([&] { worker->run(); });
    }
    if (options.http) server.listen_after_bind();
    // SIGTERM is blocked in every thread here, so it stays pending until sigwait takes it. Without
    // it the signal thread would keep waiting, the worker would not be told to stop, and the joins
    // below would hang.
    if (options.http && !stopping) kill(getpid(), SIGTERM);  // the server ended by itself: stop the rest
    // Under --worker-only this join is what keeps the process alive. Under --no-worker the thread
    // was never started, so it is not joinable.
    if (verifier.joinable()) verifier.join();
    signals.join();
    logLine("stopped");
    return 0;
}

}  // namespace

// Exits with 0 after help or an orderly stop, 2 for a bad command line, and 1 when the port cannot
// be bound or serve throws.
int main(int argc, char** argv)
{
    Options options;
    const std::string error = parseOptions(argc, argv, options);
    if (error == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "rolvena-ranking: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    // Every thread started from here on leaves these signals to the one that waits for them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // whole process.
    signal(SIGPIPE, SIG_IGN);
    try {
        return serve(options);
    } catch (const std::exception& failure) {
        logLine(failure.what());
        return 1;
    }
}
