/*
 * Declares actions that do their whole work in a single update() call: run a stored function, show
 * or hide the target, or take it out of its parent.
 */
#pragma once

#include <functional>

#include "engine/action/Action.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    void update(float t) override;

private:
    // May be empty; update() then does nothing.
    std::function<void()> function_;
};

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
};

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void update(float t) override;
};

}  // namespace engine
