#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Platform/RankingChannel.h"

/// The ranking server's API through the page's fetch() (shell/ranking.js), on the page's own
/// origin. Answers come back between frames and wait for poll() to run their callbacks.
class WebRankingTransport : public RankingTransport {
public:
    void requestTicket(const std::string& key, TicketDone done) override;
    void submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                   const std::string& replay, SubmitDone done) override;
    void fetchBoard(const std::string& key, BoardDone done) override;
    void fetchReplay(long long run, ReplayDone done) override;
    void poll() override;
    /// A page cannot wait: true when nothing is on its way.
    bool settle(int ms) override;

    /// The page's answer to request `id`: its HTTP status (0: none) and body.
    void answered(int id, int status, std::string body);

private:
    using Done = std::function<void(int status, const std::string& body)>;
    void send(const char* method, const std::string& path, const std::string& body, Done done);

    int nextId_ = 1;
    std::map<int, Done> waiting_;
    std::deque<std::pair<Done, std::pair<int, std::string>>> answers_;
};

/// The page's world board: an HTML overlay of ranking.js, which fetches the board itself.
class WebRankingView : public RankingView {
public:
    void showBoard(const Request& request) override;
};

/// The world ranking of a page served with a ranking server, in front of the page's host.
struct WebRanking {
    explicit WebRanking(HostChannel& inner, std::function<void(const std::string&)> print);
    WebRankingTransport transport;
    WebRankingView view;
    RankingChannel channel;

    /// The page's, once made (main thread only).
    static WebRanking* instance;
};

/// Whether the page found a ranking server on its origin before the game started.
bool pageHasRanking();
