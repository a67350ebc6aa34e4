/*
 * Creates the root node, sized from the runtime, which must be installed before init runs.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/NodeRuntime.h"

namespace engine {

Scene* Scene::create()
{
    return createAutoreleased<Scene>();
}

bool Scene::init()
{
    if (!Node::init()) return false;
    setContentSize(NodeRuntime::current().getWinSize());
    return true;
}

}  // namespace engine
