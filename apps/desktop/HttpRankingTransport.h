// The ranking server's API over HTTP(S) for the desktop, on a thread of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/RankingChannel.h"

namespace httplib {
class Client;
}

/// Requests go one after another on a worker thread (cpp-httplib, blocking there); their
/// callbacks come back to the main thread through poll(). No frame waits on the network.
class HttpRankingTransport : public RankingTransport {
public:
    /// `server`: "http://host:port" or "https://host", optionally with a path the API sits under.
    explicit HttpRankingTransport(std::string server);
    ~HttpRankingTransport() override;

    /// False (with `error` set) when `server` is not an http(s) URL.
    static bool isServerUrl(const std::string& server, std::string& error);

    void requestTicket(const std::string& key, TicketDone done) override;
    void submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                   const std::string& replay, SubmitDone done) override;
    void fetchBoard(const std::string& key, BoardDone done) override;
    void fetchReplay(long long run, ReplayDone done) override;
    void poll() override;
    bool settle(int ms) override;

private:
    struct Reply {
        int status = 0;  // 0: no answer
        std::string body;
    };
    using Work = std::function<Reply()>;
    using Done = std::function<void(const Reply&)>;
    void enqueue(Work work, Done done);
    void runWorker();
    Reply get(const std::string& path);
    Reply post(const std::string& path, const std::string& json);

    std::unique_ptr<httplib::Client> client_;  // the worker's alone
    std::string origin_;                       // scheme://host[:port]
    std::string prefix_;                       // the path under it, without a trailing slash
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<Work, Done>> jobs_;
    std::deque<std::pair<Reply, Done>> replies_;
    int busy_ = 0;  // jobs taken, not yet replied
    bool stopping_ = false;
    std::thread worker_;
};
