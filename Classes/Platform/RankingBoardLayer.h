#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/RankingChannel.h"
#include "engine/scene/Layer.h"

/// The window host's world board: a dark panel over the running screen with the top ten, the
/// player's own place with its neighbours, the player's name and the best distances kept here (or
/// one line saying the board cannot be reached, then those). It takes every touch while it is up:
/// a tap on an entry races that run's ghost, anywhere else (or Escape) closes it.
class RankingBoardLayer : public engine::Layer {
public:
    static constexpr int kZ = 1000;  // over everything the screens add

    /// `board` nullptr: the board could not be had, `reason` says why.
    static RankingBoardLayer* create(const RankingBoard* board, const std::string& reason,
                                     const RankingView::Request& request, std::function<void(long long run)> race);
    void onEnter() override;
    void onExit() override;
    /// The lines shown, top to bottom (tests).
    std::vector<std::string> lines() const;
    /// The label of line `index` (tests).
    engine::Node* lineNode(std::size_t index) const { return index < lines_.size() ? lines_[index].label : nullptr; }
    void close();

private:
    RankingBoardLayer() = default;
    friend struct engine::AutoreleasedAccess;
    bool initWith(const RankingBoard* board, const std::string& reason, const RankingView::Request& request,
                  std::function<void(long long)> race);
    void addLine(const std::string& text, long long run, bool own);
    void tapped(engine::Vec2 point);

    struct Line {
        engine::Node* label = nullptr;  // a child
        long long run = 0;              // 0: not an entry
    };
    std::vector<Line> lines_;
    std::vector<std::string> texts_;
    std::function<void(long long)> race_;
    engine::LayerColor* panel_ = nullptr;  // a child
};

/// The window's RankingView: fetches the board, then puts a RankingBoardLayer over the running scene.
class WindowRankingView : public RankingView {
public:
    /// Neither is owned.
    WindowRankingView(RankingTransport& transport, RankingChannel*& channel) : transport_(transport), channel_(channel)
    {
    }
    void showBoard(const Request& request) override;

private:
    RankingTransport& transport_;
    RankingChannel*& channel_;
};
