/*
 * Keeps the one running Application reachable through getInstance(), from its constructor to its
 * destructor, and supplies the default single-part launch.
 */
#include "engine/platform/Application.h"

#include <cassert>

namespace engine {

namespace {
Application* gApplication = nullptr;
}  // namespace

Application::Application()
{
    assert(!gApplication && "only one Application at a time");
    gApplication = this;
}

Application::~Application()
{
    if (gApplication == this) gApplication = nullptr;
}

std::vector<Application::LaunchPart> Application::launchParts()
{
    // The part captures this, so the application must outlive the returned list.
    return {[this] { return applicationDidFinishLaunching(); }};
}

Application* Application::getInstance()
{
    return gApplication;
}

}  // namespace engine
