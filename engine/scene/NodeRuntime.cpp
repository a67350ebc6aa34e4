/*
 * Keeps the single runtime pointer that nodes share: install replaces it, get may return null, and
 * current stops when none is set.
 */
#include "engine/scene/NodeRuntime.h"

#include "engine/base/Check.h"

namespace engine {

namespace {
NodeRuntime* gRuntime = nullptr;
}  // namespace

NodeRuntime* NodeRuntime::get()
{
    return gRuntime;
}

NodeRuntime& NodeRuntime::current()
{
    ENGINE_CHECK(gRuntime, "Node", "no Director runs the nodes: make it (Director::getInstance()) first");
    return *gRuntime;
}

void NodeRuntime::install(NodeRuntime* runtime)
{
    gRuntime = runtime;
}

}  // namespace engine
