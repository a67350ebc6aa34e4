/*
 * Each public request is split into work for the worker thread and a callback for the caller's
 * side. The worker takes jobs in order, talks to the server and queues the reply; poll, also
 * called by settle, then decodes it and runs the callback on its own caller's thread. One mutex
 * guards both queues, the busy count and the stop flag, and one condition variable signals both
 * new jobs and finished ones. The HTTP client needs no lock because only the worker uses it.
 */
#include "HttpRankingTransport.h"

#include <httplib.h>

#include <chrono>

#include "RankingApi.h"

namespace {

constexpr int kConnectSeconds = 3;
constexpr int kReadSeconds = 10;

}  // namespace

bool HttpRankingTransport::isServerUrl(const std::string& server, std::string& error)
{
    const std::size_t scheme = server.find("://");
    const std::string name = scheme == std::string::npos ? "" : server.substr(0, scheme);
    if ((name != "http" && name != "https") || server.size() <= scheme + 3) {
        error = "--ranking: " + server + " is not an http:// or https:// URL";
        return false;
    }
    for (char c : server) {
        // The cast keeps bytes above 0x7f from turning negative where char is signed and passing
        // for control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            error = "--ranking: the URL holds a space or a control character";
            return false;
        }
    }
    return true;
}

HttpRankingTransport::HttpRankingTransport(std::string server)
{
    // Expects a URL that isServerUrl has accepted; the offset means nothing when "://" is absent.
    const std::size_t hostStart = server.find("://") + 3;
    const std::size_t pathStart = server.find('/', hostStart);
    // With no path, pathStart is npos and the whole string is the origin. A path of "/api/" is
    // trimmed to "/api", so that "/v1/tickets" can be appended without a double slash.
    origin_ = server.substr(0, pathStart);
    prefix_ = pathStart == std::string::npos ? "" : server.substr(pathStart);
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
    // Started last, because the worker reads origin_ and prefix_ without the lock.
    worker_ = std::thread([this] { runWorker(); });
}

HttpRankingTransport::~HttpRankingTransport()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot check the flag, miss the notification and then
        // sleep for good. Jobs still queued are dropped and their callbacks never run; join waits
        // for the request in progress.
        stopping_ = true;
        jobs_.clear();
    }
    changed_.notify_all();
    worker_.join();
}

void HttpRankingTransport::enqueue(Work work, Done done)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace_back(std::move(work), std::move(done));
    }
    changed_.notify_all();
}

void HttpRankingTransport::runWorker()
{
    client_ = std::make_unique<httplib::Client>(origin_);
    client_->set_connection_timeout(kConnectSeconds, 0);
    client_->set_read_timeout(kReadSeconds, 0);
    client_->set_write_timeout(kReadSeconds, 0);
    client_->set_keep_alive(true);
    for (;;) {
        std::pair<Work, Done> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Raised under the same lock as the pop, so settle cannot see an empty queue and take
            // it for idle while a request is under way.
            ++busy_;
        }
        // Runs without the lock, so enqueue and poll are not held up by the network.
        Reply reply = job.first();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The reply is queued in the same locked step that lowers busy_, so once settle sees
            // idle, its poll finds every reply.
            replies_.emplace_back(std::move(reply), std::move(job.second));
            --busy_;
        }
        changed_.notify_all();
    }
    client_.reset();
}

HttpRankingTransport::Reply HttpRankingTransport::get(const std::string& path)
{
    httplib::Result result = client_->Get(prefix_ + path);
    // No HTTP answer gives status 0; error statuses from the server are passed on with their body.
    if (!result) return {};
    return {result->status, result->body};
}

HttpRankingTransport::Reply HttpRankingTransport::post(const std::string& path, const std::string& body)
{
    httplib::Result result = client_->Post(prefix_ + path, body, "application/json");
    if (!result) return {};
    return {result->status, result->body};
}

void HttpRankingTransport::poll()
{
    std::deque<std::pair<Reply, Done>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the replies out and releases the lock before running callbacks, as a callback that
        // sends another request locks the same mutex.
        ready.swap(replies_);
    }
    for (auto& [reply, done] : ready) done(reply);
}

bool HttpRankingTransport::settle(int ms)
{
    bool idle = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // On a timeout the replies that did arrive are still delivered below. The result describes
        // the moment before the callbacks, which may queue more work.
        idle = changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return jobs_.empty() && busy_ == 0; });
    }
    poll();
    return idle;
}

void HttpRankingTransport::requestTicket(const std::string& key, TicketDone done)
{
    const std::string text = RankingApi::ticketBody(key);
    // Captures the text by value, since the worker may run this after the caller's key is gone.
    enqueue([this, text] { return post("/v1/tickets", text); },
            [done](const Reply& reply) {
                RankingTicket ticket;
                const RankingAnswer answer = RankingApi::readTicket(reply.status, reply.body, ticket);
                done(answer, ticket);
            });
}

void HttpRankingTransport::submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                                     const std::string& replay, SubmitDone done)
{
    const std::string text = RankingApi::runBody(ticket, key, name, replay);
    enqueue([this, text] { return post("/v1/runs", text); },
            [done](const Reply& reply) {
                long long id = 0;
                const RankingAnswer answer = RankingApi::readRun(reply.status, reply.body, id);
                done(answer, id);
            });
}

void HttpRankingTransport::fetchBoard(const std::string& key, BoardDone done)
{
    const std::string path = RankingApi::boardPath(key);
    enqueue([this, path] { return get(path); },
            [done](const Reply& reply) {
                // Decoding happens inside poll, so its cost falls on the polling thread, not on
                // the worker.
                RankingBoard board;
                const RankingAnswer answer = RankingApi::readBoard(reply.status, reply.body, board);
                done(answer, board);
            });
}

void HttpRankingTransport::fetchReplay(long long run, ReplayDone done)
{
    const std::string path = RankingApi::replayPath(run);
    enqueue([this, path] { return get(path); },
            [done](const Reply& reply) {
                std::string replay;
                const RankingAnswer answer = RankingApi::readReplay(reply.status, reply.body, replay);
                done(answer, replay);
            });
}
