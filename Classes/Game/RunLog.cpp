/*
 * Follows one run at a time by polling the running scene after each frame. A new scene clears the
 * flags, the first frame with the game started fixes the start, and the first frame with the game
 * over stores one result and prints it. The flags make each of these steps happen once per scene,
 * and the summary is worked out from the stored results on demand.
 */
#include "Game/RunLog.h"

#include <algorithm>
#include <cstdio>

#include "Game/GameLayer.h"
#include "Game/GameScene.h"
#include "Game/GameWorld.h"
#include "engine/core/Director.h"

namespace {

const GameWorld* worldOf(GameScene* play)
{
    GameLayer* layer = play->getGameLayer();
    return layer ? layer->getWorld() : nullptr;
}

}  // namespace

void RunLog::observe()
{
    auto* play = dynamic_cast<GameScene*>(engine::Director::getInstance()->getRunningScene());
    if (!play) return;
    if (play != current_) {
        current_ = play;
        started_ = false;
        reported_ = false;
        frameLimitHit_ = false;
    }
    const uint64_t now = engine::Director::getInstance()->getTotalFrames();
    if (!started_ && play->getIsGameStart()) {
        started_ = true;
        startFrame_ = now;
    }
    // A frame limit has to be marked before the call that sees the game over, because the reason
    // is settled here.
    if (started_ && !reported_ && play->getIsGameOver()) {
        reported_ = true;
        RunResult run;
        run.number = static_cast<int>(results_.size()) + 1;
        run.metres = play->getScore();
        const GameWorld* world = worldOf(play);
        // The world's own count of steps, as its run replay keeps it.
        run.frames = world ? world->getSteps() : now - startFrame_;
        const char* reason = world ? world->getCrashReason() : nullptr;
        // The frame limit outranks the world's own reason, and a null reason must not reach the
        // string.
        run.reason = frameLimitHit_ ? "frame limit" : (reason ? reason : "left the run");
        results_.push_back(run);
        char line[160];
        std::snprintf(line, sizeof line, "run %d: %lld m in %llu frames (%s)", run.number, run.metres,
                      static_cast<unsigned long long>(run.frames), run.reason.c_str());
        if (print_) print_(line);
    }
}

uint64_t RunLog::framesRiding() const
{
    if (!started_ || reported_) return 0;
    return engine::Director::getInstance()->getTotalFrames() - startFrame_;
}

std::string RunLog::summary() const
{
    std::vector<long long> metres;
    for (const RunResult& run : results_) metres.push_back(run.metres);
    std::sort(metres.begin(), metres.end());
    double median = 0.0;
    if (!metres.empty()) {
        const size_t n = metres.size();
        // An even count takes the mean of the middle two: 10, 20, 30 and 50 metres give 25.
        median = n % 2 ? static_cast<double>(metres[n / 2])
                       : (static_cast<double>(metres[n / 2 - 1]) + static_cast<double>(metres[n / 2])) / 2.0;
    }
    char line[160];
    std::snprintf(line, sizeof line, "runs: %zu, median %g m, best %lld m", results_.size(), median,
                  metres.empty() ? 0LL : metres.back());
    return line;
}
