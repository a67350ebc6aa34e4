/*
 * Carries ranking requests to the page's JavaScript and their answers back to the game. send()
 * files a callback under a new id; the page later reports that id, answered() moves the callback
 * and its reply to a queue, and poll() runs it. The request methods differ in path, body and the
 * RankingApi reader that turns the reply into a result. The exported functions at the end are the
 * page's way in and reach the transport and the channel through WebRanking::instance.
 */
#include "WebRanking.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

#include "RankingApi.h"

namespace {

// The page side lives in ranking.js (Module.rolvenaRanking); strings cross as UTF-8. An answer's
// body waits there under its request's id until the game takes it.
// clang-format off
EM_JS(int, jsRankingOn, (), { return Module.rolvenaRanking.on() ? 1 : 0; });
// UTF8ToString copies the strings, so the pointers need to last only for this call, even though
// the answer comes later.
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
    // Copied before the buffer is freed, as stringToNewUTF8 leaves it to the caller to free. Null
    // gives an empty string.
    std::string out = text ? text : "";
    free(text);
    return out;
}

}  // namespace

void WebRankingTransport::send(const char* method, const std::string& path, const std::string& body, Done done)
{
    const int id = nextId_++;
    // Filed before the request goes out, so that an answer finds its callback however soon it
    // comes.
    waiting_[id] = std::move(done);
    jsRankingRequest(id, method, path.c_str(), body.c_str());
}

void WebRankingTransport::answered(int id, int status, std::string body)
{
    const auto found = waiting_.find(id);
    // An id that is unknown or already answered is ignored, so a callback runs at most once.
    if (found == waiting_.end()) return;
    answers_.emplace_back(std::move(found->second), std::make_pair(status, std::move(body)));
    waiting_.erase(found);
}

void WebRankingTransport::poll()
{
    while (!answers_.empty()) {
        // Taken off the queue before it runs, because a callback may send another request or poll
        // again. Answers queued meanwhile are handled by this same loop.
        auto [done, reply] = std::move(answers_.front());
        answers_.pop_front();
        done(reply.first, reply.second);
    }
}

bool WebRankingTransport::settle(int)
{
    // The time limit goes unused: the page's answers arrive only once the game gives control back
    // to the browser. Answers already in are delivered first.
    poll();
    return waiting_.empty();
}

void WebRankingTransport::requestTicket(const std::string& key, TicketDone done)
{
    // The caller gets the ticket along with the answer and has to judge by the answer, since the
    // ticket starts out default-made. The other requests work the same way.
    send("POST", "/v1/tickets", RankingApi::ticketBody(key), [done](int status, const std::string& text) {
        RankingTicket ticket;
        const RankingAnswer answer = RankingApi::readTicket(status, text, ticket);
        done(answer, ticket);
    });
}

void WebRankingTransport::submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                                    const std::string& replay, SubmitDone done)
{
    send("POST", "/v1/runs", RankingApi::runBody(ticket, key, name, replay),
         [done](int status, const std::string& text) {
             long long id = 0;
             const RankingAnswer answer = RankingApi::readRun(status, text, id);
             done(answer, id);
         });
}

void WebRankingTransport::fetchBoard(const std::string& key, BoardDone done)
{
    send("GET", RankingApi::boardPath(key), "", [done](int status, const std::string& text) {
        RankingBoard board;
        const RankingAnswer answer = RankingApi::readBoard(status, text, board);
        done(answer, board);
    });
}

void WebRankingTransport::fetchReplay(long long run, ReplayDone done)
{
    send("GET", RankingApi::replayPath(run), "", [done](int status, const std::string& text) {
        std::string replay;
        const RankingAnswer answer = RankingApi::readReplay(status, text, replay);
        done(answer, replay);
    });
}

void WebRankingView::showBoard(const Request& request)
{
    // A key that is not plain is replaced by an empty one before it reaches the page. Scores cross
    // as doubles, which JavaScript numbers are.
    jsRankingShow(RankingApi::isPlainKey(request.key) ? request.key.c_str() : "", request.name.c_str(),
                  static_cast<double>(request.localBest[0]), static_cast<double>(request.localBest[1]),
                  static_cast<double>(request.localBest[2]));
}

WebRanking* WebRanking::instance = nullptr;

// The channel gets the transport and the view, which are declared before it and so are built
// earlier and destroyed later.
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
    // The body is fetched only when there is a ranking to receive it.
    if (WebRanking::instance) WebRanking::instance->transport.answered(id, status, taken(jsRankingTake(id)));
}

/// The board overlay: the name the player typed (waiting in ranking.js); 1 when it is kept, 0 when
/// the server would refuse it.
extern "C" EMSCRIPTEN_KEEPALIVE int rolvena_ranking_set_name()
{
    // Setting the name is static on the channel, so it works before a WebRanking exists.
    return RankingChannel::setName(taken(jsRankingName())) ? 1 : 0;
}

/// The board overlay: the player tapped entry `run` to race its ghost.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_ranking_race(double run)
{
    // The run's id comes as a JavaScript number, exact for whole numbers up to 2^53.
    if (WebRanking::instance) WebRanking::instance->channel.race(static_cast<long long>(run));
}
