// The client's side of the ranking server's JSON API, shared by the desktop's and the page's
// transports, which only carry the requests and bring the answers back.
#pragma once

#include <string>

#include "Platform/RankingChannel.h"

/// The requests' paths and bodies, and the answers read from their HTTP status (0: no answer) and
/// body. A refusal carries the server's reason ("HTTP N" when it gave none); an answer that came
/// but does not read as the API's becomes a 502 with a reason of its own.
class RankingApi {
public:
    /// A player's key is 32 hex digits; anything else stays out of a query.
    static bool isPlainKey(const std::string& key);

    /// POST /v1/tickets: the body, `key` empty for a new player.
    static std::string ticketBody(const std::string& key);
    /// POST /v1/runs: the body.
    static std::string runBody(const std::string& ticket, const std::string& key, const std::string& name,
                               const std::string& replay);
    /// GET: the top places, and the player's own entry when `key` is a plain one.
    static std::string boardPath(const std::string& key);
    /// GET: run `run`'s replay.
    static std::string replayPath(long long run);

    /// Any answer: its status, and for a refusal the server's reason.
    static RankingAnswer answerOf(int status, const std::string& body);
    static RankingAnswer readTicket(int status, const std::string& body, RankingTicket& ticket);
    static RankingAnswer readRun(int status, const std::string& body, long long& id);
    static RankingAnswer readBoard(int status, const std::string& body, RankingBoard& board);
    /// `replay` is the body of a 200, else empty.
    static RankingAnswer readReplay(int status, const std::string& body, std::string& replay);
};
