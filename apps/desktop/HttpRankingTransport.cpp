#include "HttpRankingTransport.h"

#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace {

using nlohmann::json;
constexpr int kConnectSeconds = 3;
constexpr int kReadSeconds = 10;
constexpr int kBoardPlaces = RankingChannel::kTopPlaces;

RankingAnswer answerOf(int status, const std::string& body)
{
    RankingAnswer answer;
    answer.status = status;
    if (status != 0 && !answer.ok()) {
        const json parsed = json::parse(body, nullptr, false);
        answer.error = parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()
                           ? parsed["error"].get<std::string>()
                           : "HTTP " + std::to_string(status);
    }
    return answer;
}

/// The JSON object of an answer that should hold one, else a discarded value.
json objectOf(const std::string& body)
{
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : json(json::value_t::discarded);
}

template <typename T>
bool read(const json& object, const char* name, T& out)
{
    const auto found = object.find(name);
    if (found == object.end()) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string()) return false;
    } else {
        if (!found->is_number_integer()) return false;
    }
    out = found->get<T>();
    return true;
}

std::vector<RankingEntry> entriesOf(const json& list)
{
    std::vector<RankingEntry> entries;
    if (!list.is_array()) return entries;
    for (const json& item : list) {
        RankingEntry entry;
        if (item.is_object() && read(item, "place", entry.place) && read(item, "name", entry.name) &&
            read(item, "metres", entry.metres) && read(item, "run", entry.run)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

/// An answer that came but does not read as the API's.
RankingAnswer malformed()
{
    RankingAnswer answer;
    answer.status = 502;
    answer.error = "the server's answer does not read as the ranking's";
    return answer;
}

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
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            error = "--ranking: the URL holds a space or a control character";
            return false;
        }
    }
    return true;
}

HttpRankingTransport::HttpRankingTransport(std::string server)
{
    const std::size_t hostStart = server.find("://") + 3;
    const std::size_t pathStart = server.find('/', hostStart);
    origin_ = server.substr(0, pathStart);
    prefix_ = pathStart == std::string::npos ? "" : server.substr(pathStart);
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
    worker_ = std::thread([this] { runWorker(); });
}

HttpRankingTransport::~HttpRankingTransport()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
            ++busy_;
        }
        Reply reply = job.first();
        {
            std::lock_guard<std::mutex> lock(mutex_);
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
        ready.swap(replies_);
    }
    for (auto& [reply, done] : ready) done(reply);
}

bool HttpRankingTransport::settle(int ms)
{
    bool idle = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle = changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return jobs_.empty() && busy_ == 0; });
    }
    poll();
    return idle;
}

void HttpRankingTransport::requestTicket(const std::string& key, TicketDone done)
{
    json body = json::object();
    if (!key.empty()) body["key"] = key;
    const std::string text = body.dump();
    enqueue([this, text] { return post("/v1/tickets", text); },
            [done](const Reply& reply) {
                RankingAnswer answer = answerOf(reply.status, reply.body);
                RankingTicket ticket;
                if (answer.ok()) {
                    const json object = objectOf(reply.body);
                    long long seed = -1;
                    if (object.is_discarded() || !read(object, "ticket", ticket.ticket) ||
                        !read(object, "seed", seed) || seed < 0 || seed > 0xFFFFFFFFLL) {
                        answer = malformed();
                    } else {
                        ticket.seed = static_cast<uint32_t>(seed);
                        read(object, "key", ticket.newKey);
                    }
                }
                done(answer, ticket);
            });
}

void HttpRankingTransport::submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                                     const std::string& replay, SubmitDone done)
{
    const std::string text = json{{"ticket", ticket}, {"key", key}, {"name", name}, {"replay", replay}}.dump();
    enqueue([this, text] { return post("/v1/runs", text); },
            [done](const Reply& reply) {
                RankingAnswer answer = answerOf(reply.status, reply.body);
                long long id = 0;
                if (answer.ok()) {
                    const json object = objectOf(reply.body);
                    if (object.is_discarded() || !read(object, "id", id)) answer = malformed();
                }
                done(answer, id);
            });
}

void HttpRankingTransport::fetchBoard(const std::string& key, BoardDone done)
{
    std::string path = "/v1/board?limit=" + std::to_string(kBoardPlaces);
    // A key is 32 hex digits; anything else is left out rather than put into the query.
    const bool plainKey = !key.empty() && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (plainKey) path += "&around=" + key;
    enqueue([this, path] { return get(path); },
            [done](const Reply& reply) {
                RankingAnswer answer = answerOf(reply.status, reply.body);
                RankingBoard board;
                if (answer.ok()) {
                    const json object = objectOf(reply.body);
                    if (object.is_discarded() || !object.contains("top")) {
                        answer = malformed();
                    } else {
                        board.top = entriesOf(object["top"]);
                        if (object.contains("around")) board.around = entriesOf(object["around"]);
                        read(object, "entries", board.entries);
                    }
                }
                done(answer, board);
            });
}

void HttpRankingTransport::fetchReplay(long long run, ReplayDone done)
{
    const std::string path = "/v1/runs/" + std::to_string(run) + "/replay";
    enqueue([this, path] { return get(path); },
            [done](const Reply& reply) {
                done(answerOf(reply.status, reply.body), reply.status == 200 ? reply.body : "");
            });
}
