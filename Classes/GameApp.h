#pragma once

#include "engine/platform/Application.h"

/// The game's entry: configures the view and resources at launch, shows the title, and freezes
/// or thaws the game when the application goes to the background and comes back.
class GameApp : public engine::Application {
public:
    GameApp() = default;
    ~GameApp() override;

    /// Runs launchParts() in order.
    bool applicationDidFinishLaunching() override;
    /// The view and the sounds; the atlases; each shape file; the title built; the title shown.
    std::vector<LaunchPart> launchParts() override;
    /// A run in progress is put behind the pause overlay before the engine and sound stop.
    void applicationDidEnterBackground() override;
    /// A paused run stays paused (the overlay resumes it); any other screen resumes at once.
    void applicationWillEnterForeground() override;
};
