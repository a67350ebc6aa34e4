/*
 * Replays recorded input with the Director's total frame count as its clock. Before a frame, seeds
 * go to the random generator and touches to the view's queue, in the replayer's order. After it,
 * the same count, the run log and the running scene decide whether the replay has ended.
 */
#include "WebReplay.h"

#include "Game/GameScene.h"
#include "Game/RecordingRules.h"
#include "Utils/RandomHelper.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"

namespace {

engine::GLView::TouchPhase phaseOf(TouchEvent::Kind kind)
{
    switch (kind) {
    case TouchEvent::Kind::Down: return engine::GLView::TouchPhase::Began;
    case TouchEvent::Kind::Move: return engine::GLView::TouchPhase::Moved;
    case TouchEvent::Kind::Up: return engine::GLView::TouchPhase::Ended;
    // A Seed would land here too, so beforeFrame handles seeds before asking for a phase.
    default: return engine::GLView::TouchPhase::Cancelled;
    }
}

/// A crashed run stores its records only when it leaves for the result screen, seconds later.
bool isClearingRun()
{
    engine::Director* director = engine::Director::getInstance();
    const auto* play = dynamic_cast<const GameScene*>(director->getRunningScene());
    return director->isInTransition() || (play && play->getIsGameOver());
}

}  // namespace

bool WebReplay::load(const std::string& path, std::string& error)
{
    return replayer_.load(path, error) == TouchReplayer::LoadResult::Loaded;
}

void WebReplay::beforeFrame()
{
    engine::Director* director = engine::Director::getInstance();
    for (const TouchEvent& event : replayer_.eventsFor(director->getTotalFrames())) {
        if (event.kind == TouchEvent::Kind::Seed) {
            RandomHelper::setSeed(event.seed);
        } else {
            director->getOpenGLView()->queueTouch(phaseOf(event.kind), event.id, event.point);
        }
    }
}

bool WebReplay::isOver(const RunLog& runs) const
{
    if (!replayer_.isDone()) return false;
    const uint64_t now = engine::Director::getInstance()->getTotalFrames();
    const bool riding = runs.framesRiding() > 0;
    // With a last frame of 100, an idle game ends at 101 at the earliest; a run still riding or
    // clearing delays that only until the count passes 100 + kTailFrames.
    return (!riding && !isClearingRun() && now > replayer_.lastFrame()) ||
           now > replayer_.lastFrame() + RecordingRules::kTailFrames;
}
