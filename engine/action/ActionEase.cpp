/*
 * Bends the time curve of a wrapped interval action. The inherited step() turns elapsed time into
 * progress t, and each update() here passes a reshaped t straight to the inner action's update(),
 * so the inner step() is not used. Start and stop are passed on, which lets the inner action set
 * itself up on the same target.
 */
#include "engine/action/ActionEase.h"

#include <cassert>

#include "engine/simmath/SimMath.h"

namespace engine {

ActionEase::~ActionEase()
{
    if (inner_) inner_->release();
}

bool ActionEase::initWithAction(ActionInterval* inner, float rate)
{
    inner->retain();
    inner_ = inner;
    rate_ = rate;
    // The wrapper lasts as long as the inner action: only the speed within that time changes.
    return initWithDuration(inner->getDuration());
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop()
{
    inner_->stop();
    ActionInterval::stop();
}

EaseIn* EaseIn::create(ActionInterval* action, float rate)
{
    assert(action && "ease of a null action");
    if (!action) return nullptr;
    auto* ease = new EaseIn();
    ease->initWithAction(action, rate);
    ease->autorelease();
    return ease;
}

void EaseIn::update(float t)
{
    inner_->update(simmath::pow(t, rate_));
}

EaseOut* EaseOut::create(ActionInterval* action, float rate)
{
    assert(action && "ease of a null action");
    if (!action) return nullptr;
    auto* ease = new EaseOut();
    ease->initWithAction(action, rate);
    ease->autorelease();
    return ease;
}

void EaseOut::update(float t)
{
    // With rate 2, t = 0.25 gives 0.5, so the motion runs ahead early on. The rate must not be 0.
    inner_->update(simmath::pow(t, 1.0f / rate_));
}

EaseInOut* EaseInOut::create(ActionInterval* action, float rate)
{
    assert(action && "ease of a null action");
    if (!action) return nullptr;
    auto* ease = new EaseInOut();
    ease->initWithAction(action, rate);
    ease->autorelease();
    return ease;
}

void EaseInOut::update(float t)
{
    // With rate 2, t = 0.25 gives 0.5 * 0.5^2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875; the
    // halves meet at 0.5.
    const float twice = 2.0f * t;
    if (twice < 1.0f) {
        inner_->update(0.5f * simmath::pow(twice, rate_));
    } else {
        inner_->update(1.0f - 0.5f * simmath::pow(2.0f - twice, rate_));
    }
}

}  // namespace engine
