// What the hosts' transports read from the ranking server's answers and write into their requests:
// good answers, refusals with and without the server's reason, and answers that came but do not
// read as the API's.
#include <gtest/gtest.h>

#include <string>

#include "RankingApi.h"

namespace {

// Feeds literal status codes and bodies to the RankingApi readers, then checks both the
// RankingAnswer that comes back and what the reader wrote into its out parameter. One table of
// refusals runs through every reader, because they must all treat a refusal alike; the tests after
// it take the readers one at a time with 2xx answers. A 2xx body that a reader cannot use comes
// back as status 502 with the text below, which is compared word for word. The last test goes the
// other way and checks the request bodies and paths.
constexpr const char* kUnreadable = "the server's answer does not read as the ranking's";

// One row of a table: status and body go in, wantStatus and wantError must come out. The two
// statuses differ when a body is unreadable: 200 in, 502 out.
struct Case {
    const char* what;
    int status;
    const char* body;
    int wantStatus;
    const char* wantError;
};

void expectAnswer(const Case& c, const RankingAnswer& answer)
{
    EXPECT_EQ(answer.status, c.wantStatus) << c.what;
    EXPECT_EQ(answer.error, c.wantError) << c.what;
}

// Every reader answers a refusal, or no answer at all, the same way.
constexpr Case kRefusals[] = {
    {"no answer", 0, "", 0, ""},
    {"the server's reason", 409, R"({"error":"ticket already used"})", 409, "ticket already used"},
    {"a reason that is no string", 400, R"({"error":7})", 400, "HTTP 400"},
    {"a refusal that is no JSON", 503, "<html>busy</html>", 503, "HTTP 503"},
    {"a refusal that is a JSON list", 429, R"(["slow down"])", 429, "HTTP 429"},
};

// An "error" member is passed on only when it is a string. Otherwise the text is built from the
// status, so 400 with {"error":7} gives "HTTP 400". Status 0 stays without text rather than
// becoming "HTTP 0".
TEST(RankingApiTest, refusalsCarryTheServersReasonOrTheirStatus)
{
    for (const Case& c : kRefusals) {
        RankingTicket ticket;
        long long id = 0;
        RankingBoard board;
        // Starts filled so that the check for "" below proves readReplay empties it on a refusal.
        std::string replay = "stale";
        expectAnswer(c, RankingApi::answerOf(c.status, c.body));
        expectAnswer(c, RankingApi::readTicket(c.status, c.body, ticket));
        expectAnswer(c, RankingApi::readRun(c.status, c.body, id));
        expectAnswer(c, RankingApi::readBoard(c.status, c.body, board));
        expectAnswer(c, RankingApi::readReplay(c.status, c.body, replay));
        EXPECT_EQ(id, 0) << c.what;
        EXPECT_TRUE(board.top.empty()) << c.what;
        EXPECT_EQ(replay, "") << c.what;
    }
}

TEST(RankingApiTest, aTicketReadsItsSeedAndTheFirstTicketsKey)
{
    RankingTicket ticket;
    // The seed is 2^32 - 1, the largest that is accepted; one more is refused in the next test.
    const char* body = R"({"ticket":"t-1","seed":4294967295,"key":"00ff"})";
    EXPECT_TRUE(RankingApi::readTicket(201, body, ticket).ok());
    EXPECT_EQ(ticket.ticket, "t-1");
    EXPECT_EQ(ticket.seed, 4294967295u);
    EXPECT_EQ(ticket.newKey, "00ff");

    // A missing key is no error and leaves newKey empty. Seed 0 is a valid seed and must not be
    // taken for a missing one.
    RankingTicket later;
    EXPECT_TRUE(RankingApi::readTicket(200, R"({"ticket":"t-2","seed":0})", later).ok());
    EXPECT_EQ(later.seed, 0u);
    EXPECT_EQ(later.newKey, "");
}

TEST(RankingApiTest, aTicketThatDoesNotReadIsUnreadable)
{
    const Case cases[] = {
        {"not JSON", 200, "ticket t-1", 502, kUnreadable},
        {"a list", 200, R"([{"ticket":"t","seed":1}])", 502, kUnreadable},
        {"no ticket", 200, R"({"seed":1})", 502, kUnreadable},
        {"no seed", 200, R"({"ticket":"t"})", 502, kUnreadable},
        {"a ticket that is a number", 200, R"({"ticket":5,"seed":1})", 502, kUnreadable},
        {"a seed that is a string", 200, R"({"ticket":"t","seed":"1"})", 502, kUnreadable},
        {"a seed that is a fraction", 200, R"({"ticket":"t","seed":1.5})", 502, kUnreadable},
        {"a negative seed", 200, R"({"ticket":"t","seed":-1})", 502, kUnreadable},
        {"a seed past 32 bits", 200, R"({"ticket":"t","seed":4294967296})", 502, kUnreadable},
    };
    for (const Case& c : cases) {
        RankingTicket ticket;
        const RankingAnswer answer = RankingApi::readTicket(c.status, c.body, ticket);
        expectAnswer(c, answer);
        EXPECT_FALSE(answer.ok()) << c.what;
        // The 502 that replaces the server's 200 is what makes ok() false and isPassing() true
        // here.
        EXPECT_TRUE(answer.isPassing()) << c.what;
    }
}

TEST(RankingApiTest, aSentRunReadsItsId)
{
    long long id = 0;
    EXPECT_TRUE(RankingApi::readRun(201, R"({"id":42,"status":"queued"})", id).ok());
    EXPECT_EQ(id, 42);

    // An empty body under 201 is unreadable, unlike the empty body under status 0 among the
    // refusals, which has no error text.
    const Case cases[] = {
        {"not JSON", 201, "", 502, kUnreadable},
        {"no id", 201, R"({"status":"queued"})", 502, kUnreadable},
        {"an id that is a string", 201, R"({"id":"42"})", 502, kUnreadable},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an id from an earlier row cannot leak into the check.
        long long unread = 0;
        expectAnswer(c, RankingApi::readRun(c.status, c.body, unread));
        EXPECT_EQ(unread, 0) << c.what;
    }
}

TEST(RankingApiTest, aBoardKeepsTheEntriesThatReadAndSkipsTheOthers)
{
    RankingBoard board;
    // Bob's metres are a string, Cy has no run and "Dee" is no object, so two of the five entries
    // remain. Eve moves up to index 1: an index in top does not tell the place.
    const char* body = R"({"top":[{"place":1,"name":"Ann","metres":812,"run":7},
                                  {"place":2,"name":"Bob","metres":"700","run":8},
                                  {"place":3,"name":"Cy","metres":650},
                                  "Dee",
                                  {"place":4,"name":"Eve","metres":600,"run":9}],
                           "around":[{"place":30,"name":"Rider","metres":120,"run":77}],
                           "entries":31})";
    ASSERT_TRUE(RankingApi::readBoard(200, body, board).ok());
    // Must stop the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(board.top.size(), 2u);
    EXPECT_EQ(board.top[0].place, 1);
    EXPECT_EQ(board.top[0].name, "Ann");
    EXPECT_EQ(board.top[0].metres, 812);
    EXPECT_EQ(board.top[0].run, 7);
    EXPECT_EQ(board.top[1].name, "Eve");
    ASSERT_EQ(board.around.size(), 1u);
    EXPECT_EQ(board.around[0].place, 30);
    EXPECT_EQ(board.entries, 31);

    // A "top" of the wrong type reads as an empty list and a wrong "entries" as 0, but "top" must
    // be present: the last row below leaves it out and gets 502.
    RankingBoard empty;
    EXPECT_TRUE(RankingApi::readBoard(200, R"({"top":"none","entries":"many"})", empty).ok());
    EXPECT_TRUE(empty.top.empty());
    EXPECT_TRUE(empty.around.empty());
    EXPECT_EQ(empty.entries, 0);

    const Case cases[] = {
        {"not JSON", 200, "{\"top\":[", 502, kUnreadable},
        {"a list", 200, "[]", 502, kUnreadable},
        {"no top", 200, R"({"around":[],"entries":0})", 502, kUnreadable},
    };
    for (const Case& c : cases) {
        RankingBoard unread;
        expectAnswer(c, RankingApi::readBoard(c.status, c.body, unread));
    }
}

TEST(RankingApiTest, aReplayIsTheBodyOfAnAnswerThatGaveOne)
{
    // Reused for both calls, so the 204 has to clear the text that the 200 left in it.
    std::string replay;
    EXPECT_TRUE(RankingApi::readReplay(200, "rolvena-replay 1\n", replay).ok());
    EXPECT_EQ(replay, "rolvena-replay 1\n");
    // Another 2xx has no replay to give.
    EXPECT_TRUE(RankingApi::readReplay(204, "", replay).ok());
    EXPECT_EQ(replay, "");
}

TEST(RankingApiTest, requestsCarryOnlyWhatTheyAreGiven)
{
    EXPECT_EQ(RankingApi::ticketBody(""), "{}");
    EXPECT_EQ(RankingApi::ticketBody("00ff"), R"({"key":"00ff"})");
    // The whole text is compared, so the order of the members counts as well. The quotes in the
    // name and the line break in the replay must arrive escaped.
    EXPECT_EQ(RankingApi::runBody("t", "k", "Ann \"A\"", "r\n"),
              R"({"key":"k","name":"Ann \"A\"","replay":"r\n","ticket":"t"})");
    EXPECT_EQ(RankingApi::boardPath(""), "/v1/board?limit=10");
    // Hex digits of either case are accepted and go into the path unchanged.
    EXPECT_EQ(RankingApi::boardPath("00fF"), "/v1/board?limit=10&around=00fF");
    // A key that is not plain hex stays out of the query.
    EXPECT_EQ(RankingApi::boardPath("00&limit=1000"), "/v1/board?limit=10");
    EXPECT_EQ(RankingApi::boardPath("00 ff"), "/v1/board?limit=10");
    EXPECT_EQ(RankingApi::replayPath(42), "/v1/runs/42/replay");
}

}  // namespace
