/*
 * Builds longer animations from smaller ones and animates a node's position, scale and opacity.
 * Most containers turn progress back into seconds in update(), work out each child's local
 * progress and call the child's startWithTarget(), update() and stop() themselves; the endless
 * repeat steps its child with frame time instead. The node animations read the starting value in
 * startWithTarget() and compute later values from it, so a start must come before any update.
 * Containers retain their children until they are destroyed.
 */
#include "engine/action/ActionInterval.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

namespace {
// A RepeatForever never catches up more rounds than this in one frame (a tiny inner duration
// and a huge frame time would otherwise spin).
constexpr int kMaxRoundsPerStep = 1000;

// Gives a child's own progress from the container's time. A zero duration counts as finished,
// which also avoids dividing by zero. For now = 1.5, begin = 1 and duration = 2 the result is
// 0.25.
float localProgress(float now, float begin, float duration)
{
    if (duration <= 0.0f) return 1.0f;
    return std::clamp((now - begin) / duration, 0.0f, 1.0f);
}

// The time since the start that update(t) stands for; t = 1 is exactly the end.
float timeAt(float t, float duration)
{
    return t >= 1.0f ? duration : t * duration;
}

template <class T>
T* autoreleased(T* object)
{
    object->autorelease();
    return object;
}
}  // namespace

// --- Sequence ---

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* sequence = new Sequence();
    float end = 0.0f;
    for (FiniteTimeAction* action : actions) {
        assert(action && "Sequence::create: null action");
        if (!action) continue;
        // An action listed twice is retained twice, matching the one release per entry in the
        // destructor.
        action->retain();
        sequence->actions_.push_back(action);
        end += action->getDuration();
        // ends_ runs parallel to actions_ and holds running totals: durations 1, 0 and 2 give ends
        // 1, 1 and 3.
        sequence->ends_.push_back(end);
    }
    sequence->initWithDuration(end);
    return autoreleased(sequence);
}

Sequence::~Sequence()
{
    for (FiniteTimeAction* action : actions_) action->release();
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // -1 means that no child has started yet. The first update() starts child 0, so each child
    // reads the node's state only when its turn comes.
    current_ = -1;
}

void Sequence::stop()
{
    // Only the current child can be running: earlier ones were stopped as they ended, and later
    // ones haven't started. Once the last has ended, current_ equals the count and there is
    // nothing to stop.
    if (current_ >= 0 && current_ < static_cast<int>(actions_.size())) actions_[current_]->stop();
    current_ = -1;
    ActionInterval::stop();
}

void Sequence::update(float t)
{
    const int count = static_cast<int>(actions_.size());
    if (count == 0 || current_ >= count) return;
    const float now = timeAt(t, duration_);
    if (current_ < 0) {
        current_ = 0;
        actions_[0]->startWithTarget(target_);
    }
    // Finish every action whose end has been reached, starting the next with the time left over.
    for (;;) {
        FiniteTimeAction* action = actions_[current_];
        const float begin = current_ == 0 ? 0.0f : ends_[current_ - 1];
        // With ends 1, 1 and 3 and now = 1.5, one call finishes child 0, starts and finishes the
        // zero-length child 1, then starts child 2 and gives it (1.5 - 1) / 2 = 0.25.
        if (now + TIME_EPSILON < ends_[current_]) {
            action->update(localProgress(now, begin, action->getDuration()));
            return;
        }
        // The final update must come before stop(), which clears the child's target; the node
        // animations do nothing without one. It also brings a child to its exact end when a long
        // frame jumps past it.
        action->update(1.0f);
        action->stop();
        if (++current_ >= count) return;
        // Starting only after the previous child's last update lets a move or fade pick up the
        // value that child left behind.
        actions_[current_]->startWithTarget(target_);
    }
}

// --- Spawn ---

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions)
{
    auto* spawn = new Spawn();
    float longest = 0.0f;
    for (FiniteTimeAction* action : actions) {
        assert(action && "Spawn::create: null action");
        if (!action) continue;
        action->retain();
        spawn->actions_.push_back(action);
        longest = std::max(longest, action->getDuration());
    }
    spawn->finished_.assign(spawn->actions_.size(), false);
    spawn->initWithDuration(longest);
    return autoreleased(spawn);
}

Spawn::~Spawn()
{
    for (FiniteTimeAction* action : actions_) action->release();
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    for (FiniteTimeAction* action : actions_) action->startWithTarget(target);
}

void Spawn::stop()
{
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // Finished children were already stopped in update(). Marking the rest as finished turns a
        // second stop() or a late update() into a no-op for them until the next start.
        if (!finished_[i]) actions_[i]->stop();
        finished_[i] = true;
    }
    ActionInterval::stop();
}

void Spawn::update(float t)
{
    const float now = timeAt(t, duration_);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* action = actions_[i];
        // Each child ends at its own duration, not the longest one. With children of 1 and 2
        // seconds, at now = 1 the first gets update(1) and stop() while the second gets 0.5.
        if (now + TIME_EPSILON >= action->getDuration()) {
            action->update(1.0f);
            action->stop();
            finished_[i] = true;
        } else {
            action->update(localProgress(now, 0.0f, action->getDuration()));
        }
    }
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    assert(action && "Repeat::create: null action");
    if (!action) return nullptr;
    auto* repeat = new Repeat();
    action->retain();
    repeat->inner_ = action;
    repeat->times_ = times;
    repeat->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(repeat);
}

Repeat::~Repeat()
{
    if (inner_) inner_->release();
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    total_ = 0;
    // With zero repeats the inner action is never started, and stop() leaves it alone too because
    // total_ equals times_.
    if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop()
{
    // total_ counts completed rounds, so a value below times_ means that a round is still open.
    // Raising it to times_ blocks further updates until the next start.
    if (total_ < times_) inner_->stop();
    total_ = times_;
    ActionInterval::stop();
}

void Repeat::update(float t)
{
    const float now = timeAt(t, duration_);
    const float round = inner_->getDuration();
    while (total_ < times_) {
        const float roundBegin = round * static_cast<float>(total_);
        // With a round of 0.5, three repeats and now = 1.2, two rounds are completed and the third
        // gets (1.2 - 1.0) / 0.5 = 0.4. A zero-length round never passes this test, so all the
        // remaining rounds run in one call.
        if (now + TIME_EPSILON < roundBegin + round) {
            inner_->update(localProgress(now, roundBegin, round));
            return;
        }
        inner_->update(1.0f);
        inner_->stop();
        // A fresh start makes the inner action read the node's state again, so a repeated MoveBy
        // goes on from where the last round ended.
        if (++total_ < times_) inner_->startWithTarget(target_);
    }
}

bool Repeat::isDone() const
{
    return ActionInterval::isDone();
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    assert(action && "RepeatForever::create: null action");
    if (!action) return nullptr;
    auto* repeat = new RepeatForever();
    action->retain();
    repeat->inner_ = action;
    repeat->initWithDuration(action->getDuration());
    return autoreleased(repeat);
}

RepeatForever::~RepeatForever()
{
    if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop()
{
    inner_->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt)
{
    firstTick_ = false;
    elapsed_ += dt;
    inner_->step(dt);
    // If the inner action lasts 0.5 and this frame brings it to 1.2, the first pass restarts it
    // with 0.7, which completes another round, and the second pass restarts it with the remaining
    // 0.2.
    for (int rounds = 0; inner_->isDone() && rounds < kMaxRoundsPerStep; ++rounds) {
        // The next round starts where the last one ended, so the phase never drifts.
        const float leftover = std::max(0.0f, inner_->getElapsed() - inner_->getDuration());
        // The leftover has to be read before this restart, because startWithTarget() sets the
        // inner elapsed time back to zero.
        inner_->stop();
        inner_->startWithTarget(target_);
        inner_->step(leftover);
        // A zero-length inner action is done again after each step, so without this exit it would
        // run up to the round limit every frame.
        if (inner_->getDuration() <= 0.0f) break;
    }
}

// --- DelayTime ---

DelayTime* DelayTime::create(float duration)
{
    auto* delay = new DelayTime();
    delay->initWithDuration(duration);
    return autoreleased(delay);
}

// --- MoveTo / MoveBy ---

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    auto* move = new MoveTo();
    move->initWithDuration(duration);
    move->end_ = position;
    return autoreleased(move);
}

void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveTo::update(float t)
{
    // Computed from the stored start rather than the current position, so rounding errors don't
    // build up over frames, and any position set by other code in between is overwritten.
    if (target_) target_->setPosition(start_ + (end_ - start_) * t);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta)
{
    auto* move = new MoveBy();
    move->initWithDuration(duration);
    move->delta_ = delta;
    return autoreleased(move);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

void MoveBy::update(float t)
{
    // Two MoveBy actions run side by side on one node don't add up: each writes its own start plus
    // delta, and the later write wins.
    if (target_) target_->setPosition(start_ + delta_ * t);
}

// --- ScaleTo / ScaleBy ---

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    auto* scale = new ScaleTo();
    scale->initWithDuration(duration);
    scale->endX_ = scaleX;
    scale->endY_ = scaleY;
    return autoreleased(scale);
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t)
{
    if (target_) target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    auto* scale = new ScaleBy();
    scale->initWithDuration(duration);
    scale->factorX_ = scaleX;
    scale->factorY_ = scaleY;
    return autoreleased(scale);
}

void ScaleBy::startWithTarget(Node* target)
{
    // This call must come first because it fills startX_ and startY_. The factors then become the
    // absolute end scale that ScaleTo::update() works towards: a scale of 2 with factor 1.5 ends
    // at 3, and a second run starts from 3 and ends at 4.5.
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

// --- FadeTo / FadeIn / FadeOut ---

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* fade = new FadeTo();
    fade->initWithDuration(duration);
    fade->to_ = opacity;
    return autoreleased(fade);
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The fade begins at the node's present opacity, so a fade to 255 on a node already at 255
    // changes nothing.
    from_ = target->getOpacity();
}

void FadeTo::update(float t)
{
    if (!target_) return;
    const float value = static_cast<float>(from_) + (static_cast<float>(to_) - static_cast<float>(from_)) * t;
    // Clamping keeps the cast in range if t lies outside [0, 1], and rounding avoids the cast's
    // truncation: halfway from 0 to 255 is 127.5, which becomes 128 instead of 127.
    target_->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))));
}

FadeIn* FadeIn::create(float duration)
{
    auto* fade = new FadeIn();
    fade->initWithDuration(duration);
    fade->to_ = 255;
    return autoreleased(fade);
}

FadeOut* FadeOut::create(float duration)
{
    auto* fade = new FadeOut();
    fade->initWithDuration(duration);
    fade->to_ = 0;
    return autoreleased(fade);
}

}  // namespace engine
