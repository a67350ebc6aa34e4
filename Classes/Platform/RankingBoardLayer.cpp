/*
 * Builds and runs the world ranking panel. WindowRankingView fetches the board and, when the
 * answer comes, puts a fresh RankingBoardLayer over the scene running at that moment. The layer
 * turns the board into text lines once, in initWith, sizes the panel to fit them and remembers
 * which run each line stands for. A tap is then matched against those lines: a hit closes the
 * panel and passes the run to the race callback, which leads to the RankingChannel, and a miss
 * just closes it.
 */
#include "Platform/RankingBoardLayer.h"

#include "AppConstants.h"
#include "Screens/ScreenHelpers.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/platform/Touch.h"
#include "engine/scene/EventListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

namespace {
constexpr float kTitleSize = 16.0f;  // points
constexpr float kLineSize = 12.0f;
constexpr float kLineGap = 3.0f;
constexpr float kPadding = 10.0f;
constexpr float kPanelWidthShare = 0.9f;  // of the window
constexpr uint8_t kPanelOpacity = 225;
const engine::Color3B kOwnColour(255, 220, 90);
const engine::Color3B kNoteColour(190, 200, 215);

std::string entryText(const RankingEntry& entry)
{
    return std::to_string(entry.place) + ".  " + entry.name + "  " + std::to_string(entry.metres) + " m";
}

// Stops at the first distance that is not positive, so the list must be filled from the front:
// {1200, 800, 0} gives "Best here:  1200 m,  800 m".
std::string localBestText(const std::array<long long, 3>& best)
{
    std::string text;
    for (long long metres : best) {
        if (metres <= 0) break;
        text += (text.empty() ? "Best here:  " : ",  ") + std::to_string(metres) + " m";
    }
    return text.empty() ? "No best distance here yet" : text;
}
}  // namespace

// The board is read only while the layer is being built and no pointer to it is kept, so it may go
// away once this returns.
RankingBoardLayer* RankingBoardLayer::create(const RankingBoard* board, const std::string& reason,
                                             const RankingView::Request& request, std::function<void(long long)> race)
{
    return engine::createAutoreleasedWith<RankingBoardLayer>(&RankingBoardLayer::initWith, board, reason, request,
                                                             std::move(race));
}

bool RankingBoardLayer::initWith(const RankingBoard* board, const std::string& reason,
                                 const RankingView::Request& request, std::function<void(long long)> race)
{
    if (!engine::Layer::init()) return false;
    race_ = std::move(race);
    const engine::Size window = engine::Director::getInstance()->getWinSize();
    // The height is provisional: it can be worked out only when the labels exist, and is set
    // below.
    panel_ = engine::LayerColor::create(engine::Color4B(20, 20, 28, kPanelOpacity), window.width * kPanelWidthShare,
                                        window.height);
    addChild(panel_, 0);
    addLine("World ranking", 0, false);
    if (!board) {
        addLine("The world ranking cannot be reached (" + reason + ")", 0, false);
    } else {
        for (const RankingEntry& entry : board->top) addLine(entryText(entry), entry.run, false);
        // Neighbours already listed in the top are left out. With places 1 to 10 on top and 9 to
        // 13 around the player, 9 and 10 are skipped, one "..." is added, then 11, 12 and 13. The
        // run is compared as well as the place, so an entry that shares a place with the last top
        // one but is a different run still gets its line.
        const long long lastTop = board->top.empty() ? 0 : board->top.back().place;
        bool gap = false;
        for (const RankingEntry& entry : board->around) {
            const bool inTop =
                entry.place <= lastTop && std::any_of(board->top.begin(), board->top.end(),
                                                      [&](const RankingEntry& top) { return top.run == entry.run; });
            if (inTop) continue;
            if (!gap) addLine("...", 0, false);
            gap = true;
            addLine(entryText(entry), entry.run, false);
        }
        if (board->top.empty()) addLine("No runs ranked yet", 0, false);
        // The player's own entry is the middle one of its neighbours, or the last one at the bottom.
        if (!board->around.empty()) {
            // Goes over all lines made so far, so the player's entry is coloured in the top list
            // too. Both the run and the name must match.
            for (Line& line : lines_) {
                for (const RankingEntry& own : board->around) {
                    if (line.run == own.run && own.name == request.name) line.label->setColor(kOwnColour);
                }
            }
        }
        addLine("Tap a rider to race the ghost", 0, false);
    }
    addLine("You:  " + request.name + "   (--ranking-name NAME)", 0, false);
    addLine(localBestText(request.localBest), 0, false);
    // The panel as tall as its lines, centred; the lines from its top down.
    float height = kPadding;
    // Each line adds its height and a gap, and the gap after the last is taken off again. Labels
    // 20, 15 and 15 high give 10 + 23 + 18 + 18 + 7 = 76. The tops then lie at 66, 43 and 25, and
    // the last label ends at 10, the bottom padding.
    for (const Line& line : lines_) height += line.label->getContentSize().height + kLineGap;
    height += kPadding - kLineGap;
    panel_->setContentSize(engine::Size(window.width * kPanelWidthShare, height));
    panel_->setPosition(window.width * (1.0f - kPanelWidthShare) / 2.0f, (window.height - height) / 2.0f);
    float top = height - kPadding;
    for (Line& line : lines_) {
        line.label->setPosition(kPadding, top);
        top -= line.label->getContentSize().height + kLineGap;
    }
    return true;
}

// The first line added becomes the title, with the larger font. Later lines with run 0 are notes
// and get the note colour. When no label can be made, neither list grows, so lines_ and texts_
// keep matching indexes.
void RankingBoardLayer::addLine(const std::string& text, long long run, bool own)
{
    const bool title = lines_.empty();
    engine::Label* label = engine::Label::createWithTTF(text, kMainFontPath, title ? kTitleSize : kLineSize);
    if (!label) return;
    // Anchored at the top left corner, so that the positions set in initWith are the tops of the
    // rows.
    label->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    if (own) label->setColor(kOwnColour);
    if (!title && run == 0) label->setColor(kNoteColour);
    panel_->addChild(label, 1);
    lines_.push_back({label, run});
    texts_.push_back(text);
}

std::vector<std::string> RankingBoardLayer::lines() const
{
    return texts_;
}

void RankingBoardLayer::onEnter()
{
    engine::Layer::onEnter();
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // Claims the touch wherever it lands, so that its end reaches tapped() and the screen
    // underneath does not get it.
    listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { tapped(touch->getLocation()); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    screens::listenToKeys(
        this,
        [this](screens::KeyCode code) {
            if (screens::isBackKey(code)) close();
            return true;
        },
        true);
}

void RankingBoardLayer::onExit()
{
    // The touch callback holds a bare this, so it must not stay registered once the layer has left
    // the scene.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    engine::Layer::onExit();
}

void RankingBoardLayer::tapped(engine::Vec2 point)
{
    // Label boxes are in the panel's coordinates, so the point has to be converted before they are
    // compared.
    const engine::Vec2 inPanel = panel_->convertToNodeSpace(point);
    for (const Line& line : lines_) {
        engine::Rect box = line.label->getBoundingBox();
        // The whole row, across the panel: easier to hit than the text alone.
        box.origin.x = 0.0f;
        box.size.width = panel_->getContentSize().width;
        if (line.run != 0 && box.containsPoint(inPanel)) {
            // The run and the callback are copied first, so nothing of the layer is needed after
            // close(). The panel goes before the race starts, because racing may start a new game.
            const long long run = line.run;
            auto race = race_;
            close();
            if (race) race(run);
            return;
        }
    }
    close();
}

void RankingBoardLayer::close()
{
    // Its own listener may be running: keep the layer alive until the frame ends.
    retain();
    autorelease();
    removeFromParentAndCleanup(true);
}

void WindowRankingView::showBoard(const Request& request)
{
    // The request is captured by value, since the answer may come after the caller's object is
    // gone. The view itself is captured by pointer and must outlive the fetch.
    transport_.fetchBoard(request.key, [this, request](const RankingAnswer& answer, const RankingBoard& board) {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        if (!scene) return;
        // The name finds a board that is still up, so a second request replaces it instead of
        // stacking another on top.
        if (engine::Node* old = scene->getChildByName("ranking-board")) old->removeFromParentAndCleanup(true);
        const std::string reason = answer.status ? answer.error : "no answer";
        RankingBoardLayer* layer =
            RankingBoardLayer::create(answer.ok() ? &board : nullptr, reason, request, [this](long long run) {
                if (channel_) channel_->race(run);
            });
        if (!layer) return;
        layer->setName("ranking-board");
        scene->addChild(layer, RankingBoardLayer::kZ);
    });
}
