#pragma once

#include "engine/action/Action.h"

namespace engine {

/// Wraps an interval action and bends its time curve.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;

protected:
    bool initWithAction(ActionInterval* inner, float rate);
    ActionInterval* inner_ = nullptr;  // retained
    float rate_ = 1.0f;
};

/// t^rate
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    void update(float t) override;
};

/// t^(1/rate)
class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    void update(float t) override;
};

/// (2t)^rate / 2 for the first half, mirrored for the second.
class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    void update(float t) override;
};

}  // namespace engine
