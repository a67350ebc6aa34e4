#pragma once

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
