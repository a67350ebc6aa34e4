// rolvena: picks the backends, then runs the application.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommandLine.h"
#include "engine/assets/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/scene/Scene.h"

namespace {

constexpr const char* kTag = "rolvena";
constexpr float kContentScaleFactor = 2.0f;
constexpr float kDesignWidth = 320.0f;  // points, portrait
constexpr float kDesignHeight = 480.0f;
constexpr engine::Size kHeadlessFrame{640.0f, 960.0f};  // pixels

/// Stands in for the game's application until it exists: an empty scene in the game's view setup.
class EngineOnlyApp : public engine::Application {
public:
    bool applicationDidFinishLaunching() override
    {
        engine::Director* director = engine::Director::getInstance();
        director->setContentScaleFactor(kContentScaleFactor);
        director->setAnimationInterval(1.0 / 60.0);
        director->getOpenGLView()->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                                           engine::ResolutionPolicy::FIXED_WIDTH);
        director->runWithScene(engine::Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

std::string resourceRoot()
{
    const char* overridden = std::getenv("ROLVENA_RESOURCES");
    return overridden && *overridden ? overridden : ROLVENA_RESOURCES_DIR;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLineOptions options;
    if (const std::string error = parseCommandLine(argc, argv, options); !error.empty()) {
        std::fprintf(stderr, "rolvena: %s\n%s", error.c_str(), commandLineUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(commandLineUsage().c_str(), stdout);
        return 0;
    }
    if (!options.headless) {
        std::fprintf(stderr, "rolvena: this build has no window yet; run it with --headless\n");
        return 1;
    }

    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setDefaultResourceRootPath(resourceRoot());
    files->setWritablePath(options.dataDir);

    engine::HeadlessPlatform::Options platformOptions;
    platformOptions.frameSize = kHeadlessFrame;
    platformOptions.maxFrames = options.frames;
    engine::HeadlessPlatform platform(platformOptions);
    EngineOnlyApp app;
    const int status = platform.run(app);
    engine::log(engine::LogPriority::Info, kTag, "%llu frames",
                static_cast<unsigned long long>(engine::Director::getInstance()->getTotalFrames()));
    return status;
}
