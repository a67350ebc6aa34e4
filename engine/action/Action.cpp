/*
 * Turns frame times into progress for timed and one-shot actions: startWithTarget() resets the
 * progress state, step() then calls update(), and isDone() reports the end. The base Action counts
 * as done at once and does nothing when stepped.
 */
#include "engine/action/Action.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target)
{
    target_ = target;
}

void Action::stop()
{
    target_ = nullptr;
}

bool Action::isDone() const
{
    return true;
}

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float duration)
{
    duration_ = std::max(duration, 0.0f);
    elapsed_ = 0.0f;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0f;
    firstTick_ = true;
}

void ActionInterval::step(float dt)
{
    firstTick_ = false;
    elapsed_ += dt;
    // Testing for a zero duration first keeps the division below from dividing by zero. With a
    // duration of 0.5, an elapsed time of 0.6 gives update(1), not 1.2.
    if (duration_ <= 0.0f || elapsed_ + TIME_EPSILON >= duration_) {
        update(1.0f);
        return;
    }
    update(std::max(0.0f, elapsed_ / duration_));
}

bool ActionInterval::isDone() const
{
    // firstTick_ keeps a zero-length action from counting as done before its first step, so it
    // still gets its update(1).
    return !firstTick_ && elapsed_ + TIME_EPSILON >= duration_;
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

void ActionInstant::step(float)
{
    done_ = true;
    update(1.0f);
}

bool ActionInstant::isDone() const
{
    return done_;
}

}  // namespace engine
