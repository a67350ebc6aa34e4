/*
 * Makes plain autoreleased components, on which update does nothing until overridden.
 */
#include "engine/scene/Component.h"

namespace engine {

Component* Component::create()
{
    auto* component = new Component();
    component->autorelease();
    return component;
}

void Component::update(float) {}

}  // namespace engine
