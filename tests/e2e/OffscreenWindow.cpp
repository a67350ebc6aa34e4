/*
 * Ties the life of one window and its render backend to the Director, which gets plain pointers to
 * both. A test calls open first, then launch if it wants the whole game, and close undoes it all;
 * close also runs from the destructor and does nothing the second time.
 */
#include "OffscreenWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "GameApp.h"
#include "Utils/GameViewHelper.h"
#include "Utils/SoundManager.h"
#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/storage/UserDefault.h"

using namespace engine;

bool OffscreenWindow::open(const Size& size, const std::optional<Gles2DriverProfile>& profile)
{
    // Must be set before SDL starts its video subsystem, which picks the driver then.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have '/' in their names, which would nest folders: "A/B.C/0" becomes
    // "A_B.C_0".
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    view_ = SdlGLView::create(name, size, false);
    if (view_ == nullptr) {
        ADD_FAILURE() << "no offscreen GL ES 2 window";
        return false;
    }
    view_->retain();
    Director* director = Director::getInstance();
    director->reset();
    director->setOpenGLView(view_);
    backend_ =
        profile ? std::make_unique<Gles2RenderBackend>(view_, *profile) : std::make_unique<Gles2RenderBackend>(view_);
    director->setRenderBackend(backend_.get());

    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "rolvena-e2e" / (name + "." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    scratchDir_ = dir.string() + "/";
    FileUtils::getInstance()->setWritablePath(scratchDir_);
    return true;
}

bool OffscreenWindow::launch(GameApp& app)
{
    FileUtils::getInstance()->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
    UserDefault::destroyInstance();
    SoundManager::destroyInstance();
    GameViewHelper::resetCache();
    return app.applicationDidFinishLaunching();
}

void OffscreenWindow::close()
{
    if (view_ == nullptr) return;
    Director* director = Director::getInstance();
    // The order matters: the Director lets go of the backend before it is destroyed, and the
    // backend, built on the view, goes before the view is released.
    director->reset();
    director->setRenderBackend(nullptr);
    backend_.reset();
    director->setOpenGLView(nullptr);
    view_->release();
    view_ = nullptr;
    UserDefault::destroyInstance();
    SoundManager::destroyInstance();
    GameViewHelper::resetCache();
}

void OffscreenWindow::replaceBackend(const std::optional<engine::Gles2DriverProfile>& profile)
{
    Director* director = Director::getInstance();
    director->setRenderBackend(nullptr);
    // The old backend is still alive while the new one is built, since its profile is read here; a
    // window must therefore be open.
    backend_ = std::make_unique<Gles2RenderBackend>(view_, profile.value_or(backend_->getDriverProfile()));
    director->setRenderBackend(backend_.get());
}
