#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/HostChannel.h"

/// What a ranking server answered: the HTTP status (0: no answer at all, the server or the
/// network is away) and, for a refusal, the server's reason.
struct RankingAnswer {
    int status = 0;
    std::string error;
    bool ok() const { return status >= 200 && status < 300; }
    /// The server or the way to it failed for now: worth asking again later.
    bool isPassing() const { return status == 0 || status == 408 || status == 429 || status >= 500; }
};

struct RankingTicket {
    std::string ticket;
    uint32_t seed = 0;
    std::string newKey;  // the player's key, on the first ticket only
};

struct RankingEntry {
    long long place = 0;
    std::string name;
    long long metres = 0;
    long long run = 0;
};

struct RankingBoard {
    std::vector<RankingEntry> top;
    std::vector<RankingEntry> around;  // the player's own entry with its neighbours
    long long entries = 0;
};

/// The ranking server's API, asked without waiting: each call returns at once and its callback runs
/// later on the game's main thread, from poll().
class RankingTransport {
public:
    virtual ~RankingTransport() = default;
    using TicketDone = std::function<void(const RankingAnswer&, const RankingTicket&)>;
    using SubmitDone = std::function<void(const RankingAnswer&, long long id)>;
    using BoardDone = std::function<void(const RankingAnswer&, const RankingBoard&)>;
    using ReplayDone = std::function<void(const RankingAnswer&, const std::string& replay)>;

    /// POST /v1/tickets; `key` empty for a new player.
    virtual void requestTicket(const std::string& key, TicketDone done) = 0;
    /// POST /v1/runs.
    virtual void submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                           const std::string& replay, SubmitDone done) = 0;
    /// GET /v1/board?limit=10&around=KEY.
    virtual void fetchBoard(const std::string& key, BoardDone done) = 0;
    /// GET /v1/runs/ID/replay.
    virtual void fetchReplay(long long run, ReplayDone done) = 0;
    /// Runs the callbacks of the answers that have come in.
    virtual void poll() = 0;
    /// Waits, at most `ms`, until no request is on its way; then polls. False when some still are.
    virtual bool settle(int ms) = 0;
};

/// Shows the world board: the host's own overlay. The view may ask `transport` for the board.
class RankingView {
public:
    virtual ~RankingView() = default;
    struct Request {
        std::string key;   // the player's, "" before the first ticket
        std::string name;  // the player's name on the board
        std::array<long long, 3> localBest{};
    };
    virtual void showBoard(const Request& request) = 0;
};

/// The world ranking on top of another host: it hands every call on to `inner`, and besides
/// - fetches the next run's ticket on the title and result screens, and lays its seed down as the
///   next run's, so that no tap waits for the network;
/// - sends a finished run that rode its ticket's seed (`rankingReportScore`), with its replay; a
///   run without a ticket stays local. Runs to send wait in the settings store until the server
///   has taken (or refused) them, so none is lost to a quit, a kill or the network;
/// - shows the world board for `rankingShowLeaderBoard` through the view;
/// - races an entry's ghost on its road (race, raceReplay).
/// Main thread only, as every host call.
class RankingChannel : public HostChannel {
public:
    static constexpr int kTopPlaces = 10;
    static constexpr std::size_t kMaxNameBytes = 60;  // 20 characters of up to three bytes
    /// How long a failed send waits before the next try, at least.
    static constexpr int kRetryMs = 5000;

    // The settings (with the game's prefix).
    static constexpr const char* kServerKey = "ranking";  // the server's URL (desktop)
    static constexpr const char* kPlayerKey = "rankingKey";
    static constexpr const char* kNameKey = "rankingName";
    static constexpr const char* kQueueKey = "rankingQueue";
    static constexpr const char* kDefaultName = "Rider";

    /// None is owned; all must outlive the channel. `print` gets one line per run sent or kept.
    RankingChannel(HostChannel& inner, RankingTransport& transport, RankingView& view,
                   std::function<void(const std::string&)> print = {});

    void callVoid(const HostCall& call) override;
    bool callBool(const HostCall& call) override { return inner_.callBool(call); }

    /// Once a frame: answers that came in, and a send that is due again.
    void poll();
    /// Before the launch ends: what is on its way gets at most `ms` to arrive.
    void finish(int ms);

    /// Races run `run` of the board: its replay is fetched, then a ride starts beside its ghost.
    void race(long long run);
    /// The same with the replay in hand (the page fetches it); false when it is not a run replay.
    bool raceReplay(const std::string& text);

    /// The player's name on the board; a name the server would refuse is not kept (false).
    static bool setName(const std::string& name);
    static std::string getName();
    static std::string getKey();
    /// The stored server URL ("" when none) and its change.
    static std::string getStoredServer();
    static void setStoredServer(const std::string& url);

    struct Pending {
        std::string ticket;
        std::string replay;
        long long metres = 0;
    };
    /// The runs waiting to be sent, oldest first (what the store holds).
    static std::vector<Pending> pending();
    bool hasTicket() const { return ticket_.has_value(); }
    /// Headless runs have no real time to wait in: a screen that asks for a ticket waits for it
    /// (at most `ms`) before its next frame, so that every run rides one.
    void setWaitsForTickets(int ms) { ticketWaitMs_ = ms; }

private:
    void onScreen(int code);
    void askTicket();
    void layTicketSeed();
    void report(long long metres);
    void sendNext();
    void showBoard();
    void print(const std::string& line);

    HostChannel& inner_;
    RankingTransport& transport_;
    RankingView& view_;
    std::function<void(const std::string&)> print_;
    std::optional<RankingTicket> ticket_;
    bool ticketLaid_ = false;  // its seed waits for the next ride
    bool askingTicket_ = false;
    bool waitTicket_ = false;
    int ticketWaitMs_ = 0;
    bool sending_ = false;
    int64_t retryAtMs_ = 0;  // steady clock
};
