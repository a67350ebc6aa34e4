/*
 * Builds a headless engine around each test and drives it frame by frame. A global environment
 * installs the font and a first silent audio engine once; SetUp then resets the Director and gives
 * it a view, a render backend, resource paths and fresh audio, and TearDown detaches them. Touches
 * are only queued on the view, so a test sees their effect after step() runs the main loop.
 * LogCapture is separate: it redirects the engine's log into a list for as long as it lives.
 */
#include "EngineFixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/assets/FileUtils.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/backends/headless/HeadlessPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/backends/sdl_ttf/SdlTtfFontBackend.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {
constexpr float kContentScaleFactor = 2.0f;
constexpr Size kPortraitDesign{320.0f, 480.0f};
const std::vector<std::string> kSearchPaths = {"particle", "images", "data", "fonts", "sounds"};

std::string makeTemporaryDirectory()
{
    // With an error_code the lookup reports failure through the variable instead of throwing,
    // which allows the fallback below.
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "rolvena-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot create a temporary directory under " << base;
    return made ? std::string(made) + "/" : (base / "").string();
}

/// The backends of every test, set once for the whole run as an app's main sets them: the real
/// font (labels are measured with it headless too) and silent audio, which EngineFixture replaces
/// with a fresh one for each test.
class BackendEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        FontBackend::setInstance(std::make_unique<SdlTtfFontBackend>());
        AudioEngine::setInstance(new NullAudioEngine());
    }
};
[[maybe_unused]] ::testing::Environment* const kBackendEnvironment =
    ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

// Usable only between SetUp and TearDown, since the Director has no view from the fixture outside
// them.
GLView* view()
{
    return Director::getInstance()->getOpenGLView();
}
}  // namespace

void EngineFixture::SetUp()
{
    Director* director = Director::getInstance();
    // Drops whatever the Director still holds from before, so it comes ahead of the new settings.
    director->reset();
    director->setOpenGLView(HeadlessGLView::create("test", frameSize_));
    director->setContentScaleFactor(kContentScaleFactor);
    director->setAnimationInterval(1.0 / 60.0);
    const bool landscape = frameSize_.width > frameSize_.height;
    // Swaps the sides for a wide frame: 960 x 640 pixels gives a 480 x 320 design. A square frame
    // counts as portrait.
    const Size design = landscape ? Size(kPortraitDesign.height, kPortraitDesign.width) : kPortraitDesign;
    // Goes through the Director's view, so it must follow setOpenGLView.
    view()->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::FIXED_WIDTH);
    director->setRenderBackend(&renderBackend_);

    FileUtils* files = FileUtils::getInstance();
    files->setDefaultResourceRootPath(ROLVENA_RESOURCES_DIR);
    files->setSearchPaths(kSearchPaths);
    writablePath_ = makeTemporaryDirectory();
    files->setWritablePath(writablePath_);

    audio_ = new NullAudioEngine();
    AudioEngine::setInstance(audio_);
}

void EngineFixture::TearDown()
{
    Director* director = Director::getInstance();
    // The reset comes while the view and backend are still attached. The backend is a member of
    // this fixture, so the Director must let go of it before the fixture is destroyed.
    director->reset();
    director->setRenderBackend(nullptr);
    director->setOpenGLView(nullptr);
    // Puts another engine in place of this test's one, after which audio_ must not be used; hence
    // the null below.
    AudioEngine::setInstance(new NullAudioEngine());
    audio_ = nullptr;
    std::error_code ignored;
    if (!writablePath_.empty()) std::filesystem::remove_all(writablePath_, ignored);
}

void EngineFixture::touchDown(int id, const Vec2& point)
{
    view()->queueTouch(GLView::TouchPhase::Began, id, point);
}

void EngineFixture::touchMove(int id, const Vec2& point)
{
    view()->queueTouch(GLView::TouchPhase::Moved, id, point);
}

void EngineFixture::touchUp(int id, const Vec2& point)
{
    view()->queueTouch(GLView::TouchPhase::Ended, id, point);
}

void EngineFixture::tap(const Vec2& point)
{
    touchDown(0, point);
    // A frame between the two touches delivers the press before the release is queued.
    step();
    touchUp(0, point);
    step();
}

void EngineFixture::step(int frames)
{
    for (int i = 0; i < frames; ++i) Director::getInstance()->mainLoop();
}

void EngineFixture::runScene(Scene* scene)
{
    Director* director = Director::getInstance();
    if (!director->getRunningScene()) {
        director->runWithScene(scene);
        return;
    }
    director->replaceScene(scene);
    // The replacement takes effect in the main loop, so one frame is run here. The first scene
    // above needs none.
    step();
}

LogCapture::LogCapture()
{
    setLogLevel(LogPriority::Verbose);
    // The sink holds a bare this pointer, so the object must stay where it is until the destructor
    // removes the sink.
    setLogSink([this](LogPriority priority, const std::string& tag, const std::string& line) {
        entries_.push_back(Line{priority, tag, line});
    });
}

LogCapture::~LogCapture()
{
    setLogSink({});
    // The level from before the capture is not remembered; it becomes Debug whatever it was.
    setLogLevel(LogPriority::Debug);
}

bool LogCapture::contains(const std::string& substring) const
{
    for (const Line& line : entries_) {
        if (line.text.find(substring) != std::string::npos) return true;
        // The joined form lets a search include the tag, as in "Audio: started" for tag "Audio"
        // and text "started".
        if ((line.tag + ": " + line.text).find(substring) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> texts;
    texts.reserve(entries_.size());
    for (const Line& line : entries_) texts.push_back(line.text);
    return texts;
}
