#pragma once

/// What the host's four native callbacks do, apart from JNI. They may run on any thread: the two
/// completion callbacks only log there and post their work to the main thread.
namespace NativeCallbacks {

/// Custom events of the completion callbacks.
constexpr const char* kHintEvent = "ShareDeHint";
/// A placeholder name, left so because no screen listens for it (nor for kHintEvent).
constexpr const char* kTweetEvent = "XXXXX";
/// Seconds between the tweet's completion reaching the scene and its event.
constexpr float kTweetEventDelay = 0.1f;

/// The engine's window width in points (logged).
float windowSizeX();
/// The engine's window height in points (logged).
float windowSizeY();
/// When completed, dispatches kHintEvent on the main thread's next frame.
void hintNormCompleted(bool completed);
/// When completed: on the main thread's next frame, if a scene is running, runs on it a delay of
/// kTweetEventDelay and then dispatches kTweetEvent.
void tweetCompleted(bool completed);

}  // namespace NativeCallbacks
