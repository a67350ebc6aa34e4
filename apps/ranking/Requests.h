// What clients send, read and checked before anything reaches the database: every field bounded,
// every refusal a reason that can go back to the client as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Game/RunReplay.h"

namespace ranking {

constexpr std::size_t kMaxBodyBytes = 64 * 1024;  // a two-minute run's replay is about 1.3 KB
constexpr std::size_t kKeyBytes = 16;             // 128 random bits
constexpr std::size_t kTicketBytes = 16;
constexpr std::size_t kMaxNameCodePoints = 20;
constexpr std::size_t kMaxNameBytes = 80;
constexpr uint32_t kMaxRunSteps = 60u * 60u * 60u;  // an hour of riding
constexpr int kMaxBoardLimit = 100;
constexpr int kDefaultBoardLimit = 10;
constexpr int kNeighbours = 2;  // on each side of the player's own place

struct TicketRequest {
    std::optional<std::string> key;  // none: a new player
};

struct RunSubmission {
    std::string ticket;
    std::string key;
    std::string name;
    std::string replayText;
    RunReplay replay;
};

struct BoardQuery {
    int limit = kDefaultBoardLimit;
    std::optional<std::string> aroundKey;
};

/// Each returns false with `reason` set when the input is refused.
bool parseTicketRequest(const std::string& body, TicketRequest& out, std::string& reason);
bool parseRunSubmission(const std::string& body, RunSubmission& out, std::string& reason);
/// `limit` and `around` as the query gave them (nullopt: absent).
bool parseBoardQuery(const std::optional<std::string>& limit, const std::optional<std::string>& around, BoardQuery& out,
                     std::string& reason);
/// A run id from the path: a positive decimal without sign or leading zeros.
bool parseRunId(const std::string& text, long long& id);

/// A player's name: valid UTF-8 of 1..20 code points, not only spaces, with no control, format
/// (direction overrides, zero widths), line-separator, private-use or non-character code points.
bool checkName(const std::string& name, std::string& reason);
bool isKey(const std::string& text);
bool isTicket(const std::string& text);

}  // namespace ranking
