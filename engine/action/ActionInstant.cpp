/*
 * Carries out one-shot effects from update(), whatever progress value it gets: calling a function
 * or changing the target node. Each create() returns an autoreleased object, so a caller that
 * wants to keep it must retain it.
 */
#include "engine/action/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

namespace {
template <class T>
T* autoreleased(T* object)
{
    object->autorelease();
    return object;
}
}  // namespace

CallFunc* CallFunc::create(std::function<void()> function)
{
    auto* call = new CallFunc();
    call->function_ = std::move(function);
    return autoreleased(call);
}

void CallFunc::update(float)
{
    // Calling an empty std::function would throw, so an empty one is skipped.
    if (function_) function_();
}

Show* Show::create()
{
    return autoreleased(new Show());
}

void Show::update(float)
{
    if (target_) target_->setVisible(true);
}

Hide* Hide::create()
{
    return autoreleased(new Hide());
}

void Hide::update(float)
{
    if (target_) target_->setVisible(false);
}

RemoveSelf* RemoveSelf::create()
{
    return autoreleased(new RemoveSelf());
}

void RemoveSelf::update(float)
{
    if (target_) target_->removeFromParentAndCleanup(true);
}

}  // namespace engine
