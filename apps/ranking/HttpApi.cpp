/*
 * Turns HTTP requests into calls on the store and the store's results into JSON. install()
 * registers it all on the server: the pre-routing handler stamps the start time and settles CORS,
 * a route parses its input and asks the store, and the logger turns the stamp into a duration. The
 * two POST routes share the address and key limiters, while the GET routes are not limited. The
 * handlers keep a pointer to this object, so it must outlive the server's use of them.
 */
#include "HttpApi.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "Secrets.h"

namespace ranking {

namespace {

using nlohmann::json;
constexpr const char* kJson = "application/json";

void answer(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    response.set_content(body.dump(), kJson);
}

void refuse(httplib::Response& response, int status, const std::string& reason)
{
    answer(response, status, json{{"error", reason}});
}

json entriesJson(const std::vector<BoardEntry>& entries)
{
    json out = json::array();
    for (const BoardEntry& entry : entries) {
        out.push_back({{"place", entry.place}, {"name", entry.name}, {"metres", entry.metres}, {"run", entry.run}});
    }
    return out;
}

// Keeps "not given" apart from "given wrongly": an absent parameter is nullopt, while a repeated
// one, as in limit=5&limit=9, becomes an empty string instead of quietly using the first value.
std::optional<std::string> param(const httplib::Request& request, const char* name)
{
    if (!request.has_param(name)) return std::nullopt;
    if (request.get_param_value_count(name) != 1) return std::string();  // refused by the checks
    return request.get_param_value(name);
}

const char* reasonOfStatus(int status)
{
    switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "body too large";
    case 414: return "request line too long";
    case 431: return "headers too large";
    // Codes without a text of their own fall into two groups: 503 reads "internal error", 403
    // reads "refused".
    default: return status >= 500 ? "internal error" : "refused";
    }
}

// A request is routed, answered and logged on one thread of the pool.
thread_local std::optional<std::chrono::steady_clock::time_point> tRequestStart;

double msSinceRequestStart()
{
    if (!tRequestStart) return 0.0;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *tRequestStart).count();
    // Clearing the stamp makes a later log line on this thread show 0.0 if its request never
    // reached the pre-routing handler, instead of the time since an older request.
    tRequestStart.reset();
    return ms;
}

}  // namespace

std::string accessLogLine(const std::string& address, const std::string& method, const std::string& path,
                          const std::string& version, int status, std::size_t bytes, double ms)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the local struct; the static one behind gmtime could be overwritten by
    // another request thread.
    gmtime_r(&now, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%d/%b/%Y:%H:%M:%S +0000", &utc);
    std::string safePath;
    // A quote or control byte becomes '?', so a path can neither close the quoted field nor start
    // a new log line. The cast matters where char is signed: bytes of 0x80 and above would be
    // negative and be replaced too.
    for (char c : path) safePath.push_back(c == '"' || static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    char tail[64];
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", status, bytes, ms);
    return address + " - - [" + stamp + "] \"" + method + " " + safePath + " " + version + "\"" + tail;
}

// The limiters read the member settings_, since the parameter has been moved from; this relies on
// settings_ being declared before them. Their second argument is half the rate with a floor: the
// defaults 120 and 30 give 60 and 15, while a rate of 12 gives 10 for addresses and 6 for keys.
HttpApi::HttpApi(Store& store, ApiSettings settings, std::function<void()> queued)
    : store_(store),
      settings_(std::move(settings)),
      queued_(std::move(queued)),
      addresses_(settings_.addressPerMinute, std::max(10.0, settings_.addressPerMinute / 2.0)),
      keys_(settings_.keyPerMinute, std::max(5.0, settings_.keyPerMinute / 2.0))
{
}

void HttpApi::install(httplib::Server& server)
{
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_tcp_nodelay(true);  // an answer is one small write; never wait for the client's ACK
    // A thread serves one connection at a time: keep a client's connection for many requests.
    server.set_keep_alive_max_count(10000);

    // The page's own origin only: other pages' scripts get no answer they may read.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Stamped before anything else, so preflight answers and unknown routes are timed as well.
        tRequestStart = std::chrono::steady_clock::now();
        const std::string origin = request.get_header_value("Origin");
        // The origin must equal a configured one character for character. Other requests are still
        // routed, only without the CORS headers. Vary stops a cache from reusing an answer made
        // for one origin for another.
        const bool allowed = !origin.empty() && std::find(settings_.corsOrigins.begin(), settings_.corsOrigins.end(),
                                                          origin) != settings_.corsOrigins.end();
        if (allowed) {
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
        }
        // Preflights end here because no route handles OPTIONS. The browser may reuse an allowed
        // one for 600 seconds.
        if (request.method == "OPTIONS") {
            if (allowed) {
                response.set_header("Access-Control-Allow-Methods", "GET, POST");
                response.set_header("Access-Control-Allow-Headers", "Content-Type");
                response.set_header("Access-Control-Max-Age", "600");
            }
            response.status = allowed ? 204 : 403;
            if (!allowed) response.set_content(json{{"error", "origin not allowed"}}.dump(), kJson);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/v1/tickets", [this](const httplib::Request& request, httplib::Response& response) {
        // The address is charged before the body is parsed, so malformed requests use up the
        // allowance too. The key can be charged only once it is parsed, and a request without a
        // key skips that limit.
        if (!addresses_.allow(request.remote_addr)) return refuse(response, 429, "too many requests from this address");
        TicketRequest ticketRequest;
        std::string reason;
        if (!parseTicketRequest(request.body, ticketRequest, reason)) return refuse(response, 400, reason);
        // The limiter is given the key's digest, so it never receives the key itself.
        if (ticketRequest.key && !keys_.allow(sha256Hex(*ticketRequest.key))) {
            return refuse(response, 429, "too many requests for this key");
        }
        IssuedTicket ticket;
        if (const std::optional<Refusal> refusal = store_.issueTicket(ticketRequest, nowMs(), ticket)) {
            return refuse(response, refusal->status, refusal->reason);
        }
        json body{{"ticket", ticket.ticket}, {"seed", ticket.seed}, {"expires_ms", ticket.expiresMs}};
        // The key is sent only when the store has made a new one; a player who sent a key already
        // has it.
        if (ticket.newKey) body["key"] = *ticket.newKey;
        answer(response, 201, body);
    });

    server.Post("/v1/runs", [this](const httplib::Request& request, httplib::Response& response) {
        // Read first, so that the time spent on limiting and parsing below does not count towards
        // the receipt time given to the store.
        const int64_t received = nowMs();
        if (!addresses_.allow(request.remote_addr)) return refuse(response, 429, "too many requests from this address");
        RunSubmission submission;
        std::string reason;
        if (!parseRunSubmission(request.body, submission, reason)) return refuse(response, 400, reason);
        if (!keys_.allow(sha256Hex(submission.key))) return refuse(response, 429, "too many requests for this key");
        long long id = 0;
        if (const std::optional<Refusal> refusal = store_.submitRun(submission, received, id)) {
            return refuse(response, refusal->status, refusal->reason);
        }
        // Called only after the store has accepted the run, so a worker that looks at once can
        // find it. The check is needed because calling an empty std::function throws.
        if (queued_) queued_();
        // 202 means accepted but not yet verified: the client polls this path for the outcome, for
        // example /v1/runs/42 for id 42.
        response.set_header("Location", "/v1/runs/" + std::to_string(id));
        answer(response, 202, json{{"id", id}, {"status", "queued"}});
    });

    server.Get(R"(/v1/runs/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        long long id = 0;
        // An id that does not parse gets the same 404 as one the store does not know.
        if (!parseRunId(request.matches[1], id)) return refuse(response, 404, "no such run");
        const std::optional<RunState> state = store_.runState(id);
        if (!state) return refuse(response, 404, "no such run");
        json body{{"id", state->id}, {"status", state->status}};
        // Result fields are sent only once they mean something: a queued run has just its id and
        // status.
        if (state->status == "verified") {
            body["metres"] = state->metres;
            body["place"] = state->place;
            body["ranked"] = state->ranked;
        } else if (state->status == "rejected") {
            body["reason"] = state->reason;
        }
        answer(response, 200, body);
    });

    server.Get(R"(/v1/runs/([^/]+)/replay)", [this](const httplib::Request& request, httplib::Response& response) {
        long long id = 0;
        if (!parseRunId(request.matches[1], id)) return refuse(response, 404, "no such run");
        const std::optional<std::string> replay = store_.replayOf(id);
        if (!replay) return refuse(response, 404, "no verified run of that id");
        response.status = 200;
        // The replay goes out as plain text, exactly as stored; refusals on this route are still
        // JSON.
        response.set_content(*replay, "text/plain; charset=utf-8");
    });

    server.Get("/v1/board", [this](const httplib::Request& request, httplib::Response& response) {
        BoardQuery query;
        std::string reason;
        if (!parseBoardQuery(param(request, "limit"), param(request, "around"), query, reason)) {
            return refuse(response, 400, reason);
        }
        const Board board = store_.board(query);
        answer(
            response, 200,
            json{{"top", entriesJson(board.top)}, {"around", entriesJson(board.around)}, {"entries", board.entries}});
    });

    server.Get("/v1/health", [this](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, json{{"status", "ok"}, {"queued", store_.queuedRuns()}});
    });

    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                // The exception's text goes to stderr only, as it may hold a database message; the
                // client gets a fixed reason. Something not derived from std::exception keeps
                // "unknown error".
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "rolvena-ranking: %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                         what.c_str());
            refuse(response, 500, "internal error");
        });

    // Whatever the library answers by itself (no route, a body too large) gets a JSON reason too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // The library calls this for refusals made by the routes too; their body is already set,
        // and returning early keeps its specific reason.
        if (!response.body.empty()) return;
        refuse(response, response.status, reasonOfStatus(response.status));
    });

    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        const std::string line = accessLogLine(request.remote_addr, request.method, request.path, request.version,
                                               response.status, response.body.size(), msSinceRequestStart()) +
                                 "\n";
        // One write a line, so that lines of concurrent requests never interleave.
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
    });
}

}  // namespace ranking
