#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

/// Something that changes a node over time. The ActionManager steps it once per frame while its
/// target is running and not paused; a finished action is removed and released.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual bool isDone() const;
    /// Advances by `dt` seconds.
    virtual void step(float dt);
    /// Sets the state at progress `t` in [0, 1].
    virtual void update(float t);

    Node* getTarget() const { return target_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

protected:
    Action() = default;
    Node* target_ = nullptr;  // not retained: the action manager retains the target
    int tag_ = INVALID_TAG;
};

/// An action with a known duration (seconds).
class FiniteTimeAction : public Action {
public:
    /// Seconds of slack when comparing accumulated frame times with an end time: float frames of
    /// 1/60 s must add up to exactly 0.5 s after 30 steps.
    static constexpr float TIME_EPSILON = 1e-6f;

    float getDuration() const { return duration_; }
    void setDuration(float duration) { duration_ = duration; }

protected:
    float duration_ = 0.0f;
};

/// Runs over its duration; step() turns elapsed time into update(t). Elapsed time beyond the end
/// carries no further: update(1) is the last call.
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return elapsed_; }

protected:
    float elapsed_ = 0.0f;
    bool firstTick_ = true;
};

/// Happens at once, in the first step after it starts.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;

protected:
    bool done_ = false;
};

}  // namespace engine
