/*
 * Drives the game from the outside by queuing touches on the view, one decision per frame.
 * beforeFrame lifts the last tap, tracks which scene is running and hands it to the title, play or
 * result step; afterFrame lets the run log observe what the frame did. The steps share a frame
 * count and an acted flag, both reset when the running scene changes, so a menu is tapped once per
 * visit. While riding, the log's frame count is fed to the autopilot, and its answer becomes a
 * held or lifted finger. beforeFrame and afterFrame must bracket the same frame.
 */
#include "Game/ScreenPlayer.h"

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/RideViewBuilder.h"
#include "Screens/ClearLayer.h"
#include "Screens/TitleLayer.h"
#include "Utils/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/core/Transition.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"

using engine::Vec2;

namespace {

constexpr int kTouchId = 0;
constexpr uint64_t kTitleWaitFrames = 30;  // a player looks at a screen before tapping
constexpr uint64_t kTapStartWaitFrames = 30;
constexpr uint64_t kResultWaitFrames = 60;

/// Centre of a node in design points (window coordinates).
Vec2 centreOnScreen(const engine::Node* node)
{
    // The bounding box is in the parent's coordinates, so it is the parent that converts the
    // centre; a node without a parent is taken as already in window coordinates.
    const engine::Rect box = node->getBoundingBox();
    const engine::Node* parent = node->getParent();
    const Vec2 centre(box.getMidX(), box.getMidY());
    return parent ? parent->convertToWorldSpace(centre) : centre;
}

GameWorld* worldOf(GameScene* play)
{
    GameLayer* layer = play->getGameLayer();
    return layer ? layer->getWorld() : nullptr;
}

}  // namespace

ScreenPlayer::ScreenPlayer(Options options) : options_(std::move(options)), log_(options_.print) {}

ScreenPlayer::~ScreenPlayer() = default;

uint32_t ScreenPlayer::runSeed(uint32_t seed, int number)
{
    // Each seed has room for a thousand runs before it reaches the next seed's values: seed 7, run
    // 3 gives 7003. Unsigned arithmetic wraps for large seeds instead of overflowing.
    return seed * 1000u + static_cast<uint32_t>(number);
}

void ScreenPlayer::tap(const Vec2& point)
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view) return;
    // Only the press is queued here. beforeFrame queues the release one frame later at the stored
    // point, so the game sees a finger go down and up in separate frames.
    view->queueTouch(engine::GLView::TouchPhase::Began, kTouchId, point);
    tapPoint_ = point;
    tapStage_ = 1;
}

void ScreenPlayer::press(bool down)
{
    // Touches are queued only on a change, so the autopilot can give the same answer for many
    // frames while the game sees one long hold. fingerDown_ changes only after the touch is
    // queued; without a view the change is tried again next time.
    if (down == fingerDown_) return;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view) return;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const Vec2 point(win.width * 0.5f, win.height * 0.4f);
    view->queueTouch(down ? engine::GLView::TouchPhase::Began : engine::GLView::TouchPhase::Ended, kTouchId, point);
    fingerDown_ = down;
}

void ScreenPlayer::seedNextRun(uint64_t frame)
{
    // Counted before the seed is made, because run numbers start at 1. The autopilot gets the same
    // seed as the game, and the callback hears the seed actually used, whichever source it came
    // from.
    ++runsStarted_;
    // A seed the host laid down for the next run (a world ranking's ticket) goes first.
    const uint32_t seed =
        RandomHelper::isSeedPending() ? *RandomHelper::getSeed() : runSeed(options_.seed, runsStarted_);
    RandomHelper::setSeed(seed);
    pilot_ = Autopilot::create(options_.skill, seed);
    if (options_.onSeed) options_.onSeed(frame, seed);
}

void ScreenPlayer::beforeFrame(uint64_t frame)
{
    frame_ = frame;
    if (finished_) return;
    // Comes before the scene checks, so the finger is lifted even if the tap has already started a
    // transition. A tap on frame 100 is lifted on frame 101, and that frame does nothing else.
    if (tapStage_ == 1) {
        // Lift the finger of last frame's tap where it went down.
        engine::Director::getInstance()->getOpenGLView()->queueTouch(engine::GLView::TouchPhase::Ended, kTouchId,
                                                                     tapPoint_);
        tapStage_ = 0;
        return;
    }
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    // Frames inside a transition are not counted, so the waits below start once the scene stands
    // alone.
    if (!running || engine::Director::getInstance()->isInTransition()) return;
    if (running != scene_) {
        scene_ = running;
        sceneFrames_ = 0;
        actedOnScene_ = false;
    }
    ++sceneFrames_;
    if (auto* play = dynamic_cast<GameScene*>(running)) {
        onPlay(play);
    } else if (dynamic_cast<TitleLayer*>(running)) {
        onTitle(running);
    } else if (running->getChildByTag(1) && dynamic_cast<ClearLayer*>(running->getChildByTag(1))) {
        onResult(running);
    }
}

void ScreenPlayer::onTitle(engine::Scene* title)
{
    if (actedOnScene_ || sceneFrames_ < kTitleWaitFrames) return;
    // Checked before tapping start, so with runs at 0 the player ends from the title without
    // riding.
    if (runsStarted_ >= options_.runs) {
        finished_ = true;
        engine::Director::getInstance()->end();
        return;
    }
    auto* menu = dynamic_cast<engine::Menu*>(title->getChildByTag(TitleLayer::kTagMainMenu));
    engine::Node* start = menu ? menu->getChildByTag(TitleLayer::kTagStartButton) : nullptr;
    // The acted flag is still clear here, so a missing button is looked for again on the next
    // frame.
    if (!start) return;
    actedOnScene_ = true;
    seedNextRun(frame_);
    tap(centreOnScreen(start));
}

void ScreenPlayer::onPlay(GameScene* play)
{
    if (!play->getIsGameStart()) {
        if (!actedOnScene_ && sceneFrames_ >= kTapStartWaitFrames) {
            actedOnScene_ = true;
            const engine::Size win = engine::Director::getInstance()->getWinSize();
            tap(Vec2(win.width * 0.5f, win.height * 0.4f));
        }
        return;
    }
    if (play->getIsGameOver()) {
        // The autopilot may have been holding when the run ended; the finger must come up before
        // the result screen is tapped with the same touch id.
        press(false);
        return;
    }
    GameWorld* world = worldOf(play);
    if (!world || !pilot_) return;
    const uint64_t riding = log_.framesRiding();
    // With the default limit of 36000 frames, ten minutes at 60 fps, the autopilot is no longer
    // asked from then on and the finger stays up until the run is over.
    if (riding >= options_.frameLimit) {
        log_.markFrameLimit();
        press(false);  // the player lets go; the front wheel comes down
        return;
    }
    press(pilot_->decide(buildRideView(*world, static_cast<int>(riding))));
}

void ScreenPlayer::onResult(engine::Scene* result)
{
    if (actedOnScene_ || sceneFrames_ < kResultWaitFrames) return;
    auto* layer = dynamic_cast<ClearLayer*>(result->getChildByTag(1));
    auto* menu = layer ? dynamic_cast<engine::Menu*>(layer->getChildByTag(ClearLayer::kTagButtonMenu)) : nullptr;
    if (!menu) return;
    actedOnScene_ = true;
    if (runsStarted_ >= options_.runs) {
        finished_ = true;
        engine::Director::getInstance()->end();
        return;
    }
    // The buttons stand left to right: title, retry, share.
    const auto& items = menu->getChildren();
    if (items.size() < 2) return;
    seedNextRun(frame_);
    tap(centreOnScreen(items[1]));
}

void ScreenPlayer::afterFrame(uint64_t /*frame*/)
{
    log_.observe();
}
