// The headless engine every engine and game test starts from.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/backends/null/NullAudioEngine.h"
#include "engine/base/Log.h"
#include "engine/base/MathTypes.h"
#include "engine/render/backends/null/NullRenderBackend.h"

namespace engine {
class Scene;
}

/// A clean Director for each test: a headless view (640 x 960 pixels unless chosen otherwise),
/// content scale factor 2, design size 320 x 480 points with the fixed-width policy (480 x 320 for a
/// landscape frame), the game's search paths under the real Resources, a fresh writable directory,
/// the null render backend and a fresh null audio engine.
class EngineFixture : public ::testing::Test {
public:
    static constexpr engine::Size kDefaultFrameSize{640.0f, 960.0f};

    explicit EngineFixture(engine::Size frameSize = kDefaultFrameSize) : frameSize_(frameSize) {}

protected:
    void SetUp() override;
    void TearDown() override;

    /// Chooses the frame size in pixels; call it in the test's constructor, before SetUp.
    void useFrameSize(float width, float height) { frameSize_ = engine::Size(width, height); }
    const engine::Size& frameSize() const { return frameSize_; }

    /// Touches in design points; they reach the listeners in the next frame.
    void touchDown(int id, const engine::Vec2& point);
    void touchMove(int id, const engine::Vec2& point);
    void touchUp(int id, const engine::Vec2& point);
    /// Finger 0 down, one frame, up, one frame.
    void tap(const engine::Vec2& point);
    /// Runs that many frames of Director::mainLoop.
    void step(int frames = 1);

    /// The first scene starts at once; a later one replaces the running scene in one frame.
    void runScene(engine::Scene* scene);

    engine::NullAudioEngine& audio() { return *audio_; }
    engine::NullRenderBackend& renderBackend() { return renderBackend_; }
    /// The fresh writable directory, ending with '/'.
    const std::string& writablePath() const { return writablePath_; }

private:
    engine::Size frameSize_;
    engine::NullRenderBackend renderBackend_;
    engine::NullAudioEngine* audio_ = nullptr;  // owned by AudioEngine
    std::string writablePath_;
};

/// Collects log lines while it lives (every priority), then sends them to stderr again.
class LogCapture {
public:
    struct Line {
        engine::LogPriority priority;
        std::string tag;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// True when some line's text (or "tag: text") contains `substring`.
    bool contains(const std::string& substring) const;
    /// The texts, in order.
    std::vector<std::string> lines() const;
    const std::vector<Line>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::vector<Line> entries_;
};
