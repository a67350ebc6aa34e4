#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/Autopilot.h"
#include "Game/RunLog.h"
#include "engine/base/MathTypes.h"

class GameScene;
namespace engine {
class Scene;
}

/// Plays the game through its real screens as a player: taps the title's start button where it is
/// drawn, taps to start, rides with the autopilot (press and release only), taps retry on the result
/// screen, for the given number of runs, then asks the director to end. Each run is seeded before
/// the tap that creates it, so run N of seed S is the same every time.
class ScreenPlayer {
public:
    struct Options {
        Autopilot::Skill skill = Autopilot::Skill::Expert;
        uint32_t seed = 1;
        int runs = 1;
        uint64_t frameLimit = 60 * 60 * 10;  // frames of riding before the player lets go
        RunLog::Printer print;
        /// Called with (frame, seed) whenever a run's seed is set (the recorder writes it down).
        std::function<void(uint64_t, uint32_t)> onSeed;
    };
    explicit ScreenPlayer(Options options);
    ~ScreenPlayer();

    /// Call before every frame: decides this frame's touches.
    void beforeFrame(uint64_t frame);
    /// Call after every frame.
    void afterFrame(uint64_t frame);
    bool isFinished() const { return finished_; }
    const RunLog& log() const { return log_; }

    /// The seed of run `number` (1-based) of `seed`.
    static uint32_t runSeed(uint32_t seed, int number);

private:
    void onTitle(engine::Scene* title);
    void onPlay(GameScene* play);
    void onResult(engine::Scene* result);
    void tap(const engine::Vec2& point);
    void press(bool down);
    void seedNextRun(uint64_t frame);

    Options options_;
    RunLog log_;
    std::unique_ptr<Autopilot> pilot_;
    const engine::Scene* scene_ = nullptr;  // identity of the scene being watched
    uint64_t sceneFrames_ = 0;              // frames the current scene has been running
    uint64_t frame_ = 0;
    int tapStage_ = 0;  // 0 idle, 1 finger down (lifted next frame)
    engine::Vec2 tapPoint_;
    bool fingerDown_ = false;
    bool actedOnScene_ = false;
    int runsStarted_ = 0;
    bool finished_ = false;
};
