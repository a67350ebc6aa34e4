// Every screen of the game drawn for real by the renderer and the GLES2 backend, held against a
// plain software drawing of the same frame's draw list as the scene recorded it: whatever the
// renderer does to the list on the way, the picture must stay the same within rounding.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "Game/GhostRider.h"
#include "Game/GhostTrack.h"
#include "Game/ScreenPlayer.h"
#include "GameApp.h"
#include "OffscreenWindow.h"
#include "Screens/ClearLayer.h"
#include "Screens/TitleLayer.h"
#include "engine/assets/FileUtils.h"
#include "engine/core/Director.h"
#include "engine/platform/backends/sdl/SdlGLView.h"
#include "engine/render/Renderer.h"
#include "engine/render/backends/gles2/Gles2RenderBackend.h"
#include "engine/scene/Scene.h"
#include "support/ReferencePicture.h"

using namespace engine;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 960;
// Of 255 per channel: a GPU's 8-bit filter weights and blending against the reference's floats.
constexpr int kTolerance = 4;

/// Takes the draw list as the scene records it, with pixels wanted (labels draw their text) and
/// nothing cut: only quads off the screen are left out, and quads that follow each other alike share an item.
class RecordedListBackend : public RenderBackend {
public:
    void execute(const Renderer&) override {}
    RenderCapabilities getCapabilities() const override { return {.drawsPixels = true, .cutsToScreen = false}; }
    bool captureFrame(const std::string&) override { return false; }
    int getDrawCallsLastFrame() const override { return 0; }
    int getVerticesLastFrame() const override { return 0; }
};

/// The backend's driver profile: this machine's own (llvmpipe's), and every other driver's.
enum class Profile { ThisDriver, OtherDrivers };

class ReferencePictureTest : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window_.open(Size(kWidth, kHeight), GetParam() == Profile::ThisDriver
                                                            ? std::nullopt
                                                            : std::optional<Gles2DriverProfile>(Gles2DriverProfile{})));
        GhostRider::setEnabledForLaunch(true);
        ASSERT_TRUE(window_.launch(app_));
    }

    void TearDown() override
    {
        window_.close();
        GhostRider::setEnabledForLaunch(false);
        GhostTrack::clear();
        GameWorld::resetDevSwitches();
    }

    /// One frame, the player (when there is one) deciding its touches.
    void frame(bool draw = true)
    {
        if (player_) player_->beforeFrame(frameNumber_);
        Director::getInstance()->mainLoop(draw);
        if (player_) player_->afterFrame(frameNumber_);
        ++frameNumber_;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) frame();
    }
    /// Frames until `reached` holds, at most `limit`; false when it never did.
    template <typename Condition>
    bool framesUntil(Condition reached, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (reached()) return true;
            frame();
        }
        return reached();
    }

    /// Draws the next frame for real and holds it against the reference drawing of its list.
    void expectSamePicture(const std::string& screen)
    {
        SCOPED_TRACE(screen);
        std::vector<uint8_t> drawn(static_cast<std::size_t>(kWidth) * kHeight * 4);
        window_.view()->runBeforeNextSwap(
            [&] { glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data()); });
        frame();

        // The same scene once more, recorded plainly.
        Director* director = Director::getInstance();
        RecordedListBackend plainBackend;
        Renderer recorded;
        recorded.setBackend(&plainBackend);
        recorded.beginFrame(director->getWinSize());
        if (Scene* running = director->getRunningScene()) running->visit(&recorded, Mat4::identity());
        if (Node* notice = director->getNotificationNode()) notice->visit(&recorded, Mat4::identity());
        recorded.endFrame();

        Vec2 origin, scale;
        ASSERT_TRUE(window_.backend().getPixelGrid(origin, scale));
        ReferencePicture reference(kWidth, kHeight, origin, scale);
        reference.addShader(FileUtils::getInstance()->getStringFromFile("gray.fsh"),
                            [](const Color4F& c, const Color4F& t) {
                                const float grey = t.r * 0.299f + t.g * 0.587f + t.b * 0.114f;
                                return Color4F(grey * c.r, grey * c.g, grey * c.b, t.a * c.a);
                            });
        std::map<const Texture2D*, ReferencePicture::Texels> texels;
        reference.draw(recorded.getDrawList(), [&](const Texture2D& texture) -> const ReferencePicture::Texels* {
            auto known = texels.find(&texture);
            if (known != texels.end()) return &known->second;
            ReferencePicture::Texels read;
            if (!window_.backend().readTexture(texture, read.width, read.height, read.rgba)) return nullptr;
            return &texels.emplace(&texture, std::move(read)).first->second;
        });
        for (const std::string& problem : reference.problems()) ADD_FAILURE() << problem;
        EXPECT_GT(recorded.getQuadCount(), 0u);
        const ReferencePicture::Difference difference = reference.compare(drawn, kTolerance);
        EXPECT_EQ(difference.pixels, 0) << difference.describe() << "; " << reference.uncertainPixels()
                                        << " pixels on edges";
        ++screensChecked_;
    }

    GameScene* play() const { return dynamic_cast<GameScene*>(Director::getInstance()->getRunningScene()); }
    bool onResult() const
    {
        Scene* running = Director::getInstance()->getRunningScene();
        return running && dynamic_cast<ClearLayer*>(running->getChildByTag(1)) != nullptr;
    }

    OffscreenWindow window_;
    GameApp app_;
    std::unique_ptr<ScreenPlayer> player_;
    uint64_t frameNumber_ = 0;
    int screensChecked_ = 0;
};

TEST_P(ReferencePictureTest, EveryScreenDrawsAsItsDrawListPlainlyDrawn)
{
    Director* director = Director::getInstance();
    frames(30);
    expectSamePicture("title");

    auto* title = dynamic_cast<TitleLayer*>(director->getRunningScene());
    ASSERT_NE(title, nullptr);
    title->helpTouched(nullptr);
    frames(30);
    expectSamePicture("help");

    // From a fresh title on, the autopilot plays through the screens.
    director->replaceScene(TitleLayer::scene());
    frames(2);
    ScreenPlayer::Options options;
    options.runs = 2;
    options.frameLimit = 60 * 60 * 3;
    player_ = std::make_unique<ScreenPlayer>(options);
    ASSERT_TRUE(framesUntil([&] { return play() != nullptr; }, 600));
    frames(5);
    ASSERT_FALSE(play()->getIsGameStart());
    expectSamePicture("tap to start");

    ASSERT_TRUE(framesUntil([&] { return play() && play()->getIsGameStart(); }, 600));
    frames(60);
    expectSamePicture("ride");

    ASSERT_TRUE(framesUntil([&] { return play() && play()->getGameLayer()->sceneryFading(); }, 60 * 60 * 3));
    frames(20);
    expectSamePicture("scenery fade");

    play()->pauseGame(false);
    frames(5);
    expectSamePicture("pause");
    // As the overlay's resume button does.
    if (Node* overlay = play()->getChildByTag(GameScene::kTagPauseLayer)) overlay->removeFromParentAndCleanup(true);
    play()->restartTouched();
    frames(5);

    ASSERT_TRUE(framesUntil([&] { return onResult(); }, 60 * 60 * 4));
    // The physics overlay on the worlds made from now on: the next run's.
    GameWorld::DevSwitches switches;
    switches.debugDrawMode = 9;
    GameWorld::setDevSwitches(switches);
    frames(90);
    expectSamePicture("result");

    ASSERT_TRUE(framesUntil([&] { return play() && play()->getIsGameStart(); }, 600));
    frames(60);
    ASSERT_NE(play()->getGameLayer()->getGhost(), nullptr) << "the first run is the best and rides as the ghost";
    expectSamePicture("ghost and physics overlay");
    EXPECT_EQ(screensChecked_, 8);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReferencePictureTest, ::testing::Values(Profile::ThisDriver, Profile::OtherDrivers),
                         [](const ::testing::TestParamInfo<Profile>& info) {
                             return info.param == Profile::ThisDriver ? "ThisDriver" : "OtherDrivers";
                         });

}  // namespace
