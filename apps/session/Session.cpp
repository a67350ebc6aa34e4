/*
 * Wraps the platform's frame loop with what can play, replay or record a game. open() has to come
 * before the first frame: it turns the options into a loaded replay, a recorder, an autopilot and
 * a run log as they are asked for. Before a frame, the recorded touches due and the autopilot act;
 * after it, the autopilot and the log look at the result and the end of a replay is decided.
 * Touches and run seeds are stamped with the Director's frame count, which ties a recording to the
 * frames that play it back.
 */
#include "Session.h"

#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/RecordingRules.h"
#include "Game/ScreenPlayer.h"
#include "Utils/RandomHelper.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/storage/UserDefault.h"

namespace {

uint64_t currentFrame()
{
    return engine::Director::getInstance()->getTotalFrames();
}

TouchEvent::Kind kindOf(engine::GLView::TouchPhase phase)
{
    switch (phase) {
    case engine::GLView::TouchPhase::Began: return TouchEvent::Kind::Down;
    case engine::GLView::TouchPhase::Moved: return TouchEvent::Kind::Move;
    case engine::GLView::TouchPhase::Ended: return TouchEvent::Kind::Up;
    case engine::GLView::TouchPhase::Cancelled: return TouchEvent::Kind::Cancel;
    }
    // Reached only by a value outside the four enumerators, which then ends the touch instead of
    // starting one.
    return TouchEvent::Kind::Cancel;
}

engine::GLView::TouchPhase phaseOf(TouchEvent::Kind kind)
{
    switch (kind) {
    case TouchEvent::Kind::Down: return engine::GLView::TouchPhase::Began;
    case TouchEvent::Kind::Move: return engine::GLView::TouchPhase::Moved;
    case TouchEvent::Kind::Up: return engine::GLView::TouchPhase::Ended;
    // A Seed would land here too, but playReplay() takes seeds out before it asks for a phase.
    default: return engine::GLView::TouchPhase::Cancelled;
    }
}

/// A crashed run leaves for the result screen seconds later, and the screen may count a play (a
/// run under changed rules); a replay that ended before would not leave what the recorded session left.
bool isClearingRun()
{
    engine::Director* director = engine::Director::getInstance();
    const auto* play = dynamic_cast<const GameScene*>(director->getRunningScene());
    // The cast gives null when no scene runs or when it is not a GameScene, so the game-over
    // question is put only to a run's own scene.
    return director->isInTransition() || (play && play->getIsGameOver());
}

void applyGhostFlags(const CommandLineOptions& options)
{
    // Without a setting the stored choice stays as it is; any text but "on" stores off. The
    // launch's own flag below is applied either way and does not touch this branch.
    if (!options.ghostSetting.empty()) {
        GhostRider::setStoredChoice(options.ghostSetting == "on");
        engine::UserDefault::getInstance()->flush();
    }
    GhostRider::setEnabledForLaunch(options.ghost);
}

}  // namespace

void applyLaunchFlags(const CommandLineOptions& options)
{
    // Debug lines are for developers; a player's terminal gets information and errors only.
    engine::setLogLevel(options.verbose ? engine::LogPriority::Debug : engine::LogPriority::Info);
    GameWorld::setDevSwitches(
        {.rocks = !options.noRocks, .forcedPiece = options.piece, .debugDrawMode = options.debugPhysics});
}

Session::Session(const CommandLineOptions& options, RunLog::Printer print) : options_(options), print_(std::move(print))
{
}

// Defined here because the header only declares ScreenPlayer, and unique_ptr needs the complete
// type to delete it.
Session::~Session() = default;

int Session::open(std::string& error)
{
    applyGhostFlags(options_);
    if (!options_.replayPath.empty()) {
        const TouchReplayer::LoadResult loaded = replayer_.load(options_.replayPath, error);
        if (loaded != TouchReplayer::LoadResult::Loaded) {
            error = "--replay: " + error;
            return loaded == TouchReplayer::LoadResult::Malformed ? 2 : 1;
        }
    }
    if (!options_.recordPath.empty()) {
        recorder_ = std::make_unique<TouchRecorder>();
        if (!recorder_->open(options_.recordPath, error)) {
            error = "--record: " + error;
            return 1;
        }
    }
    // A given seed goes to the autopilot if there is one, otherwise it becomes the base of the
    // player's runs. A replay without an autopilot ignores it, since its seeds come from the
    // recording.
    if (!options_.autopilot.empty()) {
        ScreenPlayer::Options pilot;
        pilot.skill = options_.autopilot == "novice" ? Autopilot::Skill::Novice : Autopilot::Skill::Expert;
        pilot.seed = options_.seedGiven ? options_.seed : RandomHelper::freshSeed();
        pilot.runs = options_.runs;
        pilot.print = print_;
        screenPlayer_ = std::make_unique<ScreenPlayer>(std::move(pilot));
    } else if (options_.replayPath.empty() && options_.seedGiven) {
        // A player's runs follow from the seed as the autopilot's do; without one each run draws a
        // fresh seed.
        RandomHelper::setRunSeedBase(options_.seed);
    }
    // Every run's seed is written down when its road is laid, so that a replay lays it again.
    if (recorder_) RandomHelper::setRunSeedObserver([this](uint32_t seed) { recordSeed(seed); });
    // The autopilot keeps a log of its own, which summary() reads. A replay needs this one for
    // more than its lines: isReplayOver() asks it whether a run is still riding.
    if (!screenPlayer_ && (!options_.replayPath.empty() || recorder_ || reportsPlayerRuns_)) runLog_.emplace(print_);
    return 0;
}

void Session::attach(engine::GLView* view)
{
    if (!recorder_) return;
    view->setTouchObserver([this](engine::GLView::TouchPhase phase, int id, const engine::Vec2& point) {
        TouchEvent event;
        event.kind = kindOf(phase);
        event.frame = currentFrame();
        event.id = id;
        event.point = point;
        recorder_->record(event);
    });
}

void Session::beforeFrame()
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    // The view may not exist yet on the first frames, so this tries again until it does. The flag
    // keeps the observer from being set twice.
    if (!attached_ && view) {
        attach(view);
        attached_ = true;
    }
    const uint64_t frame = currentFrame();
    if (!options_.replayPath.empty() && !replayOver_) playReplay(frame);
    if (screenPlayer_) screenPlayer_->beforeFrame(frame);
}

void Session::playReplay(uint64_t frame)
{
    // Touches go into the view's queue. Seeds are no touches: they go straight to the random
    // helper, in their recorded place among the events.
    for (const TouchEvent& event : replayer_.eventsFor(frame)) {
        if (event.kind == TouchEvent::Kind::Seed) {
            RandomHelper::setSeed(event.seed);  // the next run rides it
        } else {
            engine::Director::getInstance()->getOpenGLView()->queueTouch(phaseOf(event.kind), event.id, event.point);
        }
    }
}

bool Session::afterFrame()
{
    ++framesRun_;
    if (screenPlayer_) screenPlayer_->afterFrame(currentFrame());
    // Has to come before isReplayOver(), which reads the log's riding frames and would otherwise
    // judge by the frame before.
    if (runLog_) runLog_->observe();
    if (options_.replayPath.empty() || replayOver_ || !isReplayOver()) return false;
    replayOver_ = true;
    engine::Director::getInstance()->end();
    return true;
}

bool Session::isReplayOver() const
{
    // Once every event is played, the replay ends on the first frame after the last one if no run
    // is riding or clearing. With the last event at frame 500, frame 501 ends it; a run still
    // going may hold it open through frame 500 + kTailFrames, and the next frame ends it
    // regardless.
    if (!replayer_.isDone()) return false;
    const bool riding = runLog_ && runLog_->framesRiding() > 0;
    const uint64_t now = currentFrame();
    return (!riding && !isClearingRun() && now > replayer_.lastFrame()) ||
           now > replayer_.lastFrame() + RecordingRules::kTailFrames;
}

std::string Session::summary() const
{
    if (screenPlayer_) return screenPlayer_->log().summary();
    if (runLog_ && !options_.replayPath.empty()) return runLog_->summary();
    return "";
}

void Session::finish()
{
    // The observer holds a pointer to this session, and it goes before the recorder closes so that
    // no seed is written to a closed recording.
    RandomHelper::setRunSeedObserver(nullptr);
    if (recorder_) recorder_->close();
    if (const std::string line = summary(); !line.empty()) print_(line);
}

// Puts the seed in the same stream as the touches, under the current frame, so that playReplay()
// can set it again at that frame.
void Session::recordSeed(uint32_t seed)
{
    if (!recorder_) return;
    TouchEvent event;
    event.kind = TouchEvent::Kind::Seed;
    event.frame = currentFrame();
    event.seed = seed;
    recorder_->record(event);
}
