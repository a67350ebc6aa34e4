/*
 * Builds the paths and JSON bodies of the ranking requests and turns a status and body back into
 * typed results, without sending anything or keeping state. Each reader first lets answerOf deal
 * with a refusal or a missing answer, and only then looks into the body. A body that lacks a
 * required field becomes a 502, so callers have a single kind of failure to handle.
 */
#include "RankingApi.h"

#include <nlohmann/json.hpp>
#include <type_traits>

namespace {

using nlohmann::json;

/// The JSON object of an answer that should hold one, else a discarded value.
json objectOf(const std::string& body)
{
    // The false turns exceptions off: text that is not JSON comes back as a discarded value, which
    // is not an object either.
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : json(json::value_t::discarded);
}

// Returns false and leaves `out` alone when the field is missing or has another type, so a
// caller's starting value survives. A number written as 3.0 does not count as an integer.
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

// An entry with a missing or mistyped field is skipped and the rest are kept; anything but an
// array gives an empty list.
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

bool RankingApi::isPlainKey(const std::string& key)
{
    return !key.empty() && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string RankingApi::ticketBody(const std::string& key)
{
    // A default json value is null and would be sent as "null"; this way a new player's body is
    // "{}".
    json body = json::object();
    if (!key.empty()) body["key"] = key;
    return body.dump();
}

std::string RankingApi::runBody(const std::string& ticket, const std::string& key, const std::string& name,
                                const std::string& replay)
{
    return json{{"ticket", ticket}, {"key", key}, {"name", name}, {"replay", replay}}.dump();
}

std::string RankingApi::boardPath(const std::string& key)
{
    std::string path = "/v1/board?limit=" + std::to_string(RankingChannel::kTopPlaces);
    // The key goes into the query unescaped, so only hex digits are let in. Otherwise the board is
    // asked for without the player's own entry.
    if (isPlainKey(key)) path += "&around=" + key;
    return path;
}

std::string RankingApi::replayPath(long long run)
{
    return "/v1/runs/" + std::to_string(run) + "/replay";
}

RankingAnswer RankingApi::answerOf(int status, const std::string& body)
{
    RankingAnswer answer;
    answer.status = status;
    // Status 0 means no answer came, so there is no body to search for a reason and the error
    // stays empty.
    if (status != 0 && !answer.ok()) {
        const json parsed = json::parse(body, nullptr, false);
        answer.error = parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()
                           ? parsed["error"].get<std::string>()
                           : "HTTP " + std::to_string(status);
    }
    return answer;
}

RankingAnswer RankingApi::readTicket(int status, const std::string& body, RankingTicket& ticket)
{
    RankingAnswer answer = answerOf(status, body);
    if (!answer.ok()) return answer;
    const json object = objectOf(body);
    // Read into a wider signed type so that the range test sees the real number: 4294967296 is
    // refused here, whereas a direct cast to 32 bits would make it 0.
    long long seed = -1;
    if (object.is_discarded() || !read(object, "ticket", ticket.ticket) || !read(object, "seed", seed) || seed < 0 ||
        seed > 0xFFFFFFFFLL) {
        return malformed();
    }
    ticket.seed = static_cast<uint32_t>(seed);
    // The result is ignored because the key is optional; without one, newKey keeps what it held.
    read(object, "key", ticket.newKey);
    return answer;
}

RankingAnswer RankingApi::readRun(int status, const std::string& body, long long& id)
{
    RankingAnswer answer = answerOf(status, body);
    if (!answer.ok()) return answer;
    const json object = objectOf(body);
    if (object.is_discarded() || !read(object, "id", id)) return malformed();
    return answer;
}

RankingAnswer RankingApi::readBoard(int status, const std::string& body, RankingBoard& board)
{
    RankingAnswer answer = answerOf(status, body);
    if (!answer.ok()) return answer;
    const json object = objectOf(body);
    // Only "top" is required. Without "around" or "entries" the board keeps the values it came
    // with.
    if (object.is_discarded() || !object.contains("top")) return malformed();
    board.top = entriesOf(object["top"]);
    if (object.contains("around")) board.around = entriesOf(object["around"]);
    read(object, "entries", board.entries);
    return answer;
}

RankingAnswer RankingApi::readReplay(int status, const std::string& body, std::string& replay)
{
    replay = status == 200 ? body : "";
    return answerOf(status, body);
}
