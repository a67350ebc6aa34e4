#include "WebRanking.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace {

using nlohmann::json;

// The page side lives in ranking.js (Module.rolvenaRanking); strings cross as UTF-8. An answer's
// body waits there under its request's id until the game takes it.
// clang-format off
EM_JS(int, jsRankingOn, (), { return Module.rolvenaRanking.on() ? 1 : 0; });
EM_JS(void, jsRankingRequest, (int id, const char* method, const char* path, const char* body), {
    Module.rolvenaRanking.request(id, UTF8ToString(method), UTF8ToString(path), UTF8ToString(body));
});
EM_JS(char*, jsRankingTake, (int id), { return stringToNewUTF8(Module.rolvenaRanking.take(id)); });
EM_JS(char*, jsRankingName, (), { return stringToNewUTF8(Module.rolvenaRanking.nameAsked()); });
EM_JS(void, jsRankingShow, (const char* key, const char* name, double first, double second, double third), {
    Module.rolvenaRanking.showBoard(UTF8ToString(key), UTF8ToString(name), [first, second, third]);
});
// clang-format on

std::string taken(char* text)
{
    std::string out = text ? text : "";
    free(text);
    return out;
}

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

/// A key is 32 hex digits; anything else stays out of a query.
bool isPlainKey(const std::string& key)
{
    return !key.empty() && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

void WebRankingTransport::send(const char* method, const std::string& path, const std::string& body, Done done)
{
    const int id = nextId_++;
    waiting_[id] = std::move(done);
    jsRankingRequest(id, method, path.c_str(), body.c_str());
}

void WebRankingTransport::answered(int id, int status, std::string body)
{
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    answers_.emplace_back(std::move(found->second), std::make_pair(status, std::move(body)));
    waiting_.erase(found);
}

void WebRankingTransport::poll()
{
    while (!answers_.empty()) {
        auto [done, reply] = std::move(answers_.front());
        answers_.pop_front();
        done(reply.first, reply.second);
    }
}

bool WebRankingTransport::settle(int)
{
    poll();
    return waiting_.empty();
}

void WebRankingTransport::requestTicket(const std::string& key, TicketDone done)
{
    json body = json::object();
    if (!key.empty()) body["key"] = key;
    send("POST", "/v1/tickets", body.dump(), [done](int status, const std::string& text) {
        RankingAnswer answer = answerOf(status, text);
        RankingTicket ticket;
        if (answer.ok()) {
            const json object = objectOf(text);
            long long seed = -1;
            if (object.is_discarded() || !read(object, "ticket", ticket.ticket) || !read(object, "seed", seed) ||
                seed < 0 || seed > 0xFFFFFFFFLL) {
                answer = malformed();
            } else {
                ticket.seed = static_cast<uint32_t>(seed);
                read(object, "key", ticket.newKey);
            }
        }
        done(answer, ticket);
    });
}

void WebRankingTransport::submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                                    const std::string& replay, SubmitDone done)
{
    const std::string body = json{{"ticket", ticket}, {"key", key}, {"name", name}, {"replay", replay}}.dump();
    send("POST", "/v1/runs", body, [done](int status, const std::string& text) {
        RankingAnswer answer = answerOf(status, text);
        long long id = 0;
        if (answer.ok()) {
            const json object = objectOf(text);
            if (object.is_discarded() || !read(object, "id", id)) answer = malformed();
        }
        done(answer, id);
    });
}

void WebRankingTransport::fetchBoard(const std::string& key, BoardDone done)
{
    std::string path = "/v1/board?limit=" + std::to_string(RankingChannel::kTopPlaces);
    if (isPlainKey(key)) path += "&around=" + key;
    send("GET", path, "", [done](int status, const std::string& text) {
        RankingAnswer answer = answerOf(status, text);
        RankingBoard board;
        if (answer.ok()) {
            const json object = objectOf(text);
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

void WebRankingTransport::fetchReplay(long long run, ReplayDone done)
{
    send("GET", "/v1/runs/" + std::to_string(run) + "/replay", "",
         [done](int status, const std::string& text) { done(answerOf(status, text), status == 200 ? text : ""); });
}

void WebRankingView::showBoard(const Request& request)
{
    jsRankingShow(isPlainKey(request.key) ? request.key.c_str() : "", request.name.c_str(),
                  static_cast<double>(request.localBest[0]), static_cast<double>(request.localBest[1]),
                  static_cast<double>(request.localBest[2]));
}

WebRanking* WebRanking::instance = nullptr;

WebRanking::WebRanking(HostChannel& inner, std::function<void(const std::string&)> print)
    : channel(inner, transport, view, std::move(print))
{
}

bool pageHasRanking()
{
    return jsRankingOn() != 0;
}

/// ranking.js: the answer to request `id` is in; its body waits there.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_ranking_answered(int id, int status)
{
    if (WebRanking::instance) WebRanking::instance->transport.answered(id, status, taken(jsRankingTake(id)));
}

/// The board overlay: the name the player typed (waiting in ranking.js); 1 when it is kept, 0 when
/// the server would refuse it.
extern "C" EMSCRIPTEN_KEEPALIVE int rolvena_ranking_set_name()
{
    return RankingChannel::setName(taken(jsRankingName())) ? 1 : 0;
}

/// The board overlay: the player tapped entry `run` to race its ghost.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_ranking_race(double run)
{
    if (WebRanking::instance) WebRanking::instance->channel.race(static_cast<long long>(run));
}
