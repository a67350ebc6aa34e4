// The world ranking in front of the host, with a transport whose answers the test gives: tickets laid
// down as the next run's seed, runs sent with their replays and kept until answered, and the
// window's board layer.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Platform/NativeInterface.h"
#include "Platform/RankingBoardLayer.h"
#include "Platform/RankingChannel.h"
#include "RideFixture.h"
#include "engine/scene/Scene.h"

namespace {

class FakeTransport : public RankingTransport {
public:
    struct Sent {
        std::string ticket, key, name, replay;
    };
    void requestTicket(const std::string& key, TicketDone done) override
    {
        ticketKeys.push_back(key);
        tickets.push_back(std::move(done));
    }
    void submitRun(const std::string& ticket, const std::string& key, const std::string& name,
                   const std::string& replay, SubmitDone done) override
    {
        sent.push_back({ticket, key, name, replay});
        submits.push_back(std::move(done));
    }
    void fetchBoard(const std::string&, BoardDone) override {}
    void fetchReplay(long long, ReplayDone) override {}
    void poll() override {}
    bool settle(int) override { return true; }

    void answerTicket(int status, RankingTicket ticket = {})
    {
        ASSERT_FALSE(tickets.empty());
        auto done = std::move(tickets.front());
        tickets.pop_front();
        done(RankingAnswer{status, status >= 300 ? "refused" : ""}, ticket);
    }
    void answerSubmit(int status, long long id = 0)
    {
        ASSERT_FALSE(submits.empty());
        auto done = std::move(submits.front());
        submits.pop_front();
        done(RankingAnswer{status, status >= 300 ? "ticket already used" : ""}, id);
    }

    std::vector<std::string> ticketKeys;
    std::deque<TicketDone> tickets;
    std::vector<Sent> sent;
    std::deque<SubmitDone> submits;
};

class NoView : public RankingView {
public:
    void showBoard(const Request&) override { ++shown; }
    int shown = 0;
};

class RankingChannelTest : public RideFixture {
protected:
    void SetUp() override
    {
        RideFixture::SetUp();
        RandomHelper::clearSeed();
        setHostChannel(&channel_);
    }
    void TearDown() override
    {
        setHostChannel(nullptr);
        RideFixture::TearDown();
    }

    /// Rides with the finger held until the bicycle tips over, then on to the result screen: the
    /// run's replay as the world kept it.
    RunReplay rideToResult()
    {
        enterPlay();
        startRun();
        press();
        for (int frame = 0; frame < 3000 && !car()->getIsDead(); ++frame) step();
        EXPECT_TRUE(car()->getIsDead());
        const RunReplay replay = world_->getReplay();
        step(3 * kFramesPerSecond);  // the two seconds before the result, and its fade
        return replay;
    }

    FakeTransport transport_;
    NoView view_;
    std::vector<std::string> printed_;
    RankingChannel channel_{host_, transport_, view_, [this](const std::string& line) { printed_.push_back(line); }};
};

TEST_F(RankingChannelTest, ARunOnItsTicketIsSentWithItsReplayAndKeptUntilTheServerAnswers)
{
    onSceneEnter(1);
    ASSERT_EQ(transport_.ticketKeys, std::vector<std::string>{""}) << "a new player asks without a key";
    transport_.answerTicket(201, {"t1", 4242u, "00112233445566778899aabbccddeeff"});
    EXPECT_EQ(RankingChannel::getKey(), "00112233445566778899aabbccddeeff");
    EXPECT_TRUE(RandomHelper::isSeedPending());
    EXPECT_EQ(RandomHelper::getSeed(), 4242u) << "the ticket's seed lies ready for the next run";

    const RunReplay run = rideToResult();
    EXPECT_EQ(run.seed, 4242u);
    ASSERT_EQ(transport_.sent.size(), 1u);
    EXPECT_EQ(transport_.sent[0].ticket, "t1");
    EXPECT_EQ(transport_.sent[0].key, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(transport_.sent[0].name, "Rider");
    EXPECT_EQ(transport_.sent[0].replay, run.format()) << "the text --export-best writes";
    ASSERT_EQ(RankingChannel::pending().size(), 1u) << "in the store before any answer";

    // No answer (the network is gone): the run stays in the store.
    transport_.answerSubmit(0);
    ASSERT_EQ(RankingChannel::pending().size(), 1u);
    EXPECT_EQ(RankingChannel::pending()[0].replay, run.format());
    // The result screen's ticket says the server is back: the run goes again, with the key kept.
    ASSERT_EQ(transport_.ticketKeys.size(), 2u);
    EXPECT_EQ(transport_.ticketKeys[1], "00112233445566778899aabbccddeeff");
    transport_.answerTicket(201, {"t2", 77u, ""});
    ASSERT_EQ(transport_.sent.size(), 2u);
    EXPECT_EQ(transport_.sent[1].ticket, "t1");
    // Its first send had arrived after all: the server refuses the used ticket, and the run leaves
    // the queue, so that it is never sent a third time.
    transport_.answerSubmit(409);
    EXPECT_TRUE(RankingChannel::pending().empty());
    ASSERT_FALSE(printed_.empty());
    EXPECT_EQ(printed_.back(), "ranking: run of " + std::to_string(run.metres) + " m refused: ticket already used");
}

TEST_F(RankingChannelTest, ARunWithoutATicketStaysLocal)
{
    onSceneEnter(1);
    transport_.answerTicket(0);  // the server cannot be reached
    EXPECT_FALSE(RandomHelper::isSeedPending());
    const RunReplay run = rideToResult();
    EXPECT_TRUE(transport_.sent.empty());
    EXPECT_TRUE(RankingChannel::pending().empty());
    ASSERT_FALSE(printed_.empty());
    EXPECT_EQ(printed_[0], "ranking: run of " + std::to_string(run.metres) + " m stays local (it rode no ticket)");
}

TEST_F(RankingChannelTest, KeepsOnlyNamesTheBoardCanShowHonestly)
{
    const struct {
        std::string name;
        bool kept;
    } cases[] = {
        {"Ann", true},
        {"ダイ", true},
        {std::string(20, 'x'), true},
        {std::string(21, 'x'), false},
        {"", false},
        {"a\nb", false},
        {"a\xe2\x80\xae"
         "b",
         false},  // a right-to-left override
        {"a\xe2\x80\x8b"
         "b",
         false},  // a zero-width space
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(RankingChannel::setName(c.name), c.kept) << c.name;
    EXPECT_EQ(RankingChannel::getName(), std::string(20, 'x'));
}

TEST_F(RankingChannelTest, TheWindowsBoardListsTheTopAndThePlayersPlaceAndATapRacesAnEntry)
{
    RankingBoard board;
    board.top = {{1, "Ann", 540, 7}, {2, "Bo", 420, 3}};
    board.around = {{40, "Cy", 120, 12}, {41, "Rider", 118, 15}, {42, "Di", 100, 9}};
    RankingView::Request request;
    request.name = "Rider";
    request.localBest = {118, 90, 0};
    std::vector<long long> raced;
    auto* scene = engine::Scene::create();
    RankingBoardLayer* layer =
        RankingBoardLayer::create(&board, "", request, [&](long long run) { raced.push_back(run); });
    ASSERT_NE(layer, nullptr);
    const engine::RefPtr<RankingBoardLayer> kept(layer);  // alive after the tap closes it
    scene->addChild(layer, RankingBoardLayer::kZ);
    runScene(scene);
    step();
    EXPECT_EQ(layer->lines(),
              (std::vector<std::string>{"World ranking", "1.  Ann  540 m", "2.  Bo  420 m", "...", "40.  Cy  120 m",
                                        "41.  Rider  118 m", "42.  Di  100 m", "Tap a rider to race the ghost",
                                        "You:  Rider   (--ranking-name NAME)", "Best here:  118 m,  90 m"}));
    tapNode(layer->lineNode(2));
    EXPECT_EQ(raced, std::vector<long long>{3}) << "Bo's run";
    EXPECT_EQ(layer->getParent(), nullptr) << "closed";

    RankingBoardLayer* away = RankingBoardLayer::create(nullptr, "no answer", request, {});
    ASSERT_NE(away, nullptr);
    EXPECT_EQ(away->lines(),
              (std::vector<std::string>{"World ranking", "The world ranking cannot be reached (no answer)",
                                        "You:  Rider   (--ranking-name NAME)", "Best here:  118 m,  90 m"}));
}

}  // namespace
