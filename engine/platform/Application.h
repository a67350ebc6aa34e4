#pragma once

#include <functional>
#include <vector>

namespace engine {

/// The game's application object. The platform loop calls it once when ready, and whenever the
/// application goes to the background and comes back.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    /// Return false to quit at once.
    virtual bool applicationDidFinishLaunching() = 0;
    /// One part of the launch: false when the launch failed and the rest must not run.
    using LaunchPart = std::function<bool()>;
    /// The launch in parts, to run in order: together they do what applicationDidFinishLaunching
    /// does. A platform that keeps each of its tasks short (a page) runs each in a task of its own.
    /// By default one part, the whole launch.
    virtual std::vector<LaunchPart> launchParts();
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

/// Drives an Application: creates what the platform needs, launches, runs the frames.
class PlatformLoop {
public:
    virtual ~PlatformLoop() = default;
    /// Returns the process exit status.
    virtual int run(Application& application) = 0;
};

}  // namespace engine
