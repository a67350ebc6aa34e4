#pragma once

// The host bridge over JNI. Only the JNI glue and its tests include this header (it pulls in
// jni.h); the game sees NativeInterface.h alone.

#include <jni.h>

/// The host classes, as JNI names.
constexpr const char* kHostActivityClass = "com/rolvena/game/RolvenaActivity";
constexpr const char* kHintHelperClass = "com/rolvena/game/GameUtils/Rewards/HintHelper";
constexpr const char* kTwitterRewardHelperClass = "com/rolvena/game/GameUtils/Rewards/TwitterRewardHelper";

extern "C" {

/// Called by the VM when the host loads the game's library: same as rolvenaSetJavaVM.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

/// Routes host operations over JNI to `vm`: looks up the host classes once (from the calling
/// thread, whose class loader must see them), keeps them as global references and registers the
/// native callbacks on them. nullptr releases them and goes back to the desktop host.
void rolvenaSetJavaVM(JavaVM* vm);

/// Uses another class as the host activity (JNI name); false when it cannot be found. Outgoing
/// calls then look their methods up on it. Not while calls are in flight.
bool rolvenaSetHostActivityClass(const char* className);
}
