// Fuzzes what the ranking server reads from clients: ticket requests, run submissions, board
// queries and run ids. The first byte picks the reader. Besides not crashing or hanging, each
// must keep its contract: a refusal always has a reason, and whatever is accepted is within bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Requests.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "ranking requests: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check(bool accepted, const std::string& reason, const char* reader)
{
    if (!accepted && reason.empty()) fail(reader, "refused without a reason");
    if (accepted && !reason.empty()) fail(reader, "accepted with a reason: " + reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string reason;
    switch (data[0] % 4) {
    case 0: {
        ranking::TicketRequest request;
        const bool accepted = ranking::parseTicketRequest(text, request, reason);
        check(accepted, reason, "ticket");
        if (accepted && request.key && !ranking::isKey(*request.key)) fail("ticket", "a malformed key passed");
        break;
    }
    case 1: {
        ranking::RunSubmission submission;
        const bool accepted = ranking::parseRunSubmission(text, submission, reason);
        check(accepted, reason, "run");
        if (accepted) {
            std::string nameReason;
            if (!ranking::isKey(submission.key) || !ranking::isTicket(submission.ticket) ||
                !ranking::checkName(submission.name, nameReason) || submission.replay.steps > ranking::kMaxRunSteps) {
                fail("run", "a submission out of bounds passed");
            }
        }
        break;
    }
    case 2: {
        // "limit" and "around" split at the first newline; a missing part is an absent parameter.
        const std::size_t split = text.find('\n');
        const std::optional<std::string> limit = split == 0 ? std::nullopt : std::optional(text.substr(0, split));
        const std::optional<std::string> around =
            split == std::string::npos ? std::nullopt : std::optional(text.substr(split + 1));
        ranking::BoardQuery query;
        const bool accepted = ranking::parseBoardQuery(limit, around, query, reason);
        check(accepted, reason, "board");
        if (accepted && (query.limit < 1 || query.limit > ranking::kMaxBoardLimit))
            fail("board", "limit out of bounds");
        break;
    }
    default: {
        long long id = 0;
        if (ranking::parseRunId(text, id) && id < 1) fail("run id", "a run id below 1 passed");
        if (ranking::checkName(text, reason) && text.empty()) fail("name", "an empty name passed");
        break;
    }
    }
    return 0;
}
