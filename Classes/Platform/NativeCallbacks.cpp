/*
 * Answers the host's window size queries straight from the director and turns its two completion
 * reports into custom events. A report of false ends in a log line. A report of true posts a job
 * to the main-thread queue, and that job leads to the event: at once for the hint, by way of a
 * delayed action on the running scene for the tweet.
 */
#include "Platform/NativeCallbacks.h"

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/scene/Scene.h"

namespace {

constexpr const char* kLogTag = "NativeInterface";

// Does not switch threads itself: it dispatches at once, so callers must already be on the main
// thread, as the queued job and the scene's action below are.
void dispatchOnMainThread(const char* eventName)
{
    engine::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(eventName);
}

}  // namespace

namespace NativeCallbacks {

float windowSizeX()
{
    engine::logDebug(kLogTag, "windowSizeX");
    float width = engine::Director::getInstance()->getWinSize().width;
    engine::logDebug(kLogTag, "windowSizeX %f", width);
    return width;
}

float windowSizeY()
{
    engine::logDebug(kLogTag, "windowSizeY");
    float height = engine::Director::getInstance()->getWinSize().height;
    engine::logDebug(kLogTag, "windowSizeY %f", height);
    return height;
}

void hintNormCompleted(bool completed)
{
    if (!completed) {
        engine::logDebug(kLogTag, "ヒントを得るためのノルマをこなしていない");
        return;
    }
    engine::logDebug(kLogTag, "ヒントを得るためのノルマ達成");
    // The host calls on its own thread; the event dispatcher belongs to the main thread.
    engine::MainThreadQueue::getInstance()->post([] { dispatchOnMainThread(kHintEvent); });
}

void tweetCompleted(bool completed)
{
    if (!completed) {
        engine::logDebug(kLogTag, "ツイートのノルマをこなしていない");
        return;
    }
    engine::logDebug(kLogTag, "ツイート完了");
    // The running scene and its actions belong to the main thread: look the scene up there.
    engine::MainThreadQueue::getInstance()->post([] {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        // With no scene there is nothing to run the delay on, so the event is dropped, not kept
        // for a later scene.
        if (!scene) return;
        scene->runAction(engine::Sequence::create(engine::DelayTime::create(kTweetEventDelay),
                                                  engine::CallFunc::create([] { dispatchOnMainThread(kTweetEvent); })));
    });
}

}  // namespace NativeCallbacks
