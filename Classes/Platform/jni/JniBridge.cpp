/*
 * Carries the game's host calls to static Java methods, and Java's callbacks back into
 * NativeCallbacks. One mutex-guarded Bridge holds the VM and global references to the host
 * classes; rolvenaSetJavaVM fills it and only then installs the JNI channel. An outgoing call
 * copies the VM and the activity class under the lock, obtains a JNIEnv for its thread, finds the
 * method by name and signature, converts the arguments and calls. A failure on the way ends as
 * false with the pending Java exception cleared, so that the next JNI call starts without one.
 */
#include "Platform/jni/JniBridge.h"

#include <mutex>
#include <string>
#include <vector>

#include "Platform/HostChannel.h"
#include "Platform/NativeCallbacks.h"
#include "Platform/Utf16.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kLogTag = "NativeInterface";
constexpr jint kJniVersion = JNI_VERSION_1_6;

/// The calling thread's JNIEnv; a thread that is not attached is attached for the scope's life
/// and detached at its end.
class ScopedEnv {
public:
    // On a thread the VM already knows, GetEnv answers JNI_OK: env_ is borrowed and attached_
    // stays false, so the destructor leaves that thread attached. A null VM, a refused attach or
    // any other status leaves get() at nullptr, which callers must check.
    explicit ScopedEnv(JavaVM* vm) : vm_(vm)
    {
        if (!vm_) return;
        jint status = vm_->GetEnv(reinterpret_cast<void**>(&env_), kJniVersion);
        if (status == JNI_EDETACHED) {
            attached_ = vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr) == JNI_OK;
            if (!attached_) env_ = nullptr;
        } else if (status != JNI_OK) {
            env_ = nullptr;
        }
    }
    ~ScopedEnv()
    {
        // Detaching a thread that somebody else attached would invalidate the JNIEnv its callers
        // further up still use.
        if (attached_) vm_->DetachCurrentThread();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    JNIEnv* get() const { return env_; }

private:
    JavaVM* vm_;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
};

/// The arguments of one call as jvalues; the Java strings it made are deleted with it.
class JavaArguments {
public:
    // Fills one jvalue per argument, in call order. The VM picks the union member by the method's
    // signature, so the types in args must match it: {5, 2.0f} for "(IF)V" sets i = 5 in the first
    // value and f = 2.0 in the second.
    JavaArguments(JNIEnv* env, const std::vector<HostArg>& args) : env_(env)
    {
        for (const HostArg& arg : args) {
            jvalue value{};
            if (const auto* i = std::get_if<int>(&arg)) {
                value.i = static_cast<jint>(*i);
            } else if (const auto* f = std::get_if<float>(&arg)) {
                value.f = static_cast<jfloat>(*f);
            } else if (const auto* j = std::get_if<long long>(&arg)) {
                value.j = static_cast<jlong>(*j);
            } else {
                value.l = newString(std::get<std::string>(arg));
                // One failed string spoils the whole set: the loop still finishes, but invoke sees
                // ok() false and does not call Java.
                if (!value.l) ok_ = false;
            }
            values_.push_back(value);
        }
    }
    ~JavaArguments()
    {
        // On a thread that stays attached, local references can pile up until control returns to
        // Java, so a long native loop would fill the reference table.
        for (jobject string : strings_) env_->DeleteLocalRef(string);
    }
    JavaArguments(const JavaArguments&) = delete;
    JavaArguments& operator=(const JavaArguments&) = delete;

    bool ok() const { return ok_; }
    const jvalue* data() const { return values_.data(); }

private:
    // NewStringUTF expects modified UTF-8 and fails on other bytes; decode ourselves instead.
    jstring newString(const std::string& utf8)
    {
        // The length is passed along with the data, so a NUL inside the text does not cut the Java
        // string short.
        std::u16string utf16 = utf8ToUtf16(utf8);
        jstring string =
            env_->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
        if (!string) {
            // NewString fails with an exception pending, and most JNI functions must not be called
            // in that state.
            env_->ExceptionClear();
            return nullptr;
        }
        strings_.push_back(string);
        return string;
    }

    JNIEnv* env_;
    std::vector<jvalue> values_;
    std::vector<jobject> strings_;
    bool ok_ = true;
};

struct Bridge {
    // Guards the other fields; the references are replaced only while it is held.
    std::mutex mutex;
    JavaVM* vm = nullptr;
    jclass activity = nullptr;  // global references
    jclass hintHelper = nullptr;
    jclass twitterHelper = nullptr;
};

Bridge& bridge()
{
    static Bridge instance;
    return instance;
}

class JniChannel : public HostChannel {
public:
    void callVoid(const HostCall& call) override { invoke(call, false); }
    bool callBool(const HostCall& call) override { return invoke(call, true); }

private:
    static bool invoke(const HostCall& call, bool wantsBoolean)
    {
        // Copied out so that the lock is not held while Java runs: a host method that came back
        // into rolvenaSetHostActivityClass would otherwise lock the same non-recursive mutex
        // twice.
        JavaVM* vm;
        jclass activity;
        {
            std::lock_guard<std::mutex> lock(bridge().mutex);
            vm = bridge().vm;
            activity = bridge().activity;
        }
        // Declared before args and so destroyed after it: the argument strings must be deleted
        // while the thread is still attached.
        ScopedEnv scope(vm);
        JNIEnv* env = scope.get();
        if (!env || !activity) return false;
        jmethodID method = env->GetStaticMethodID(activity, call.method, call.signature);
        if (!method) {
            env->ExceptionClear();
            engine::logDebug(kLogTag, "%s: no host method %s%s", call.function, call.method, call.signature);
            return false;
        }
        JavaArguments args(env, call.args);
        if (!args.ok()) return false;
        bool answer = false;
        if (wantsBoolean) {
            answer = env->CallStaticBooleanMethodA(activity, method, args.data()) == JNI_TRUE;
        } else {
            env->CallStaticVoidMethodA(activity, method, args.data());
        }
        // After a throw the returned value means nothing, so the answer is dropped and false is
        // returned.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            engine::logDebug(kLogTag, "%s: the host method threw", call.function);
            return false;
        }
        return answer;
    }
};

JniChannel& channel()
{
    static JniChannel instance;
    return instance;
}

jfloat JNICALL nativeWindowSizeX(JNIEnv*, jobject)
{
    return NativeCallbacks::windowSizeX();
}
jfloat JNICALL nativeWindowSizeY(JNIEnv*, jobject)
{
    return NativeCallbacks::windowSizeY();
}
void JNICALL nativeHintNormCompleted(JNIEnv*, jobject, jboolean completed)
{
    NativeCallbacks::hintNormCompleted(completed == JNI_TRUE);
}
void JNICALL nativeTweetCompleted(JNIEnv*, jobject, jboolean completed)
{
    NativeCallbacks::tweetCompleted(completed == JNI_TRUE);
}

/// A global reference to the class, or nullptr (the pending exception cleared).
jclass findClass(JNIEnv* env, const char* name)
{
    jclass local = env->FindClass(name);
    if (!local) {
        env->ExceptionClear();
        engine::logDebug(kLogTag, "host class %s not found", name);
        return nullptr;
    }
    // FindClass gives a local reference, valid only on this thread and for a limited time; the
    // global one can be kept in Bridge and used from other threads.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

void registerNatives(JNIEnv* env, jclass target, const char* name, const JNINativeMethod* methods, jint count)
{
    // A class that was not found loses only its own callbacks; the other classes are still
    // registered.
    if (!target) return;
    if (env->RegisterNatives(target, methods, count) != JNI_OK) {
        env->ExceptionClear();
        engine::logDebug(kLogTag, "native methods of %s not registered", name);
    }
}

void replaceGlobal(JNIEnv* env, jclass& slot, jclass value)
{
    if (slot && env) env->DeleteGlobalRef(slot);
    slot = value;
}

void attachClasses(JNIEnv* env, Bridge& state)
{
    // Names and signatures must match the Java declarations: "()F" takes nothing and returns a
    // float, "(Z)V" takes a boolean. The counts passed to registerNatives below must follow the
    // lengths of these tables.
    static const JNINativeMethod activityNatives[] = {
        {const_cast<char*>("windowSizeX"), const_cast<char*>("()F"), reinterpret_cast<void*>(&nativeWindowSizeX)},
        {const_cast<char*>("windowSizeY"), const_cast<char*>("()F"), reinterpret_cast<void*>(&nativeWindowSizeY)},
    };
    static const JNINativeMethod hintNatives[] = {
        {const_cast<char*>("hintNormCompleted"), const_cast<char*>("(Z)V"),
         reinterpret_cast<void*>(&nativeHintNormCompleted)},
    };
    static const JNINativeMethod twitterNatives[] = {
        {const_cast<char*>("tweetCompleted"), const_cast<char*>("(Z)V"),
         reinterpret_cast<void*>(&nativeTweetCompleted)},
    };
    replaceGlobal(env, state.activity, findClass(env, kHostActivityClass));
    replaceGlobal(env, state.hintHelper, findClass(env, kHintHelperClass));
    replaceGlobal(env, state.twitterHelper, findClass(env, kTwitterRewardHelperClass));
    registerNatives(env, state.activity, kHostActivityClass, activityNatives, 2);
    registerNatives(env, state.hintHelper, kHintHelperClass, hintNatives, 1);
    registerNatives(env, state.twitterHelper, kTwitterRewardHelperClass, twitterNatives, 1);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    rolvenaSetJavaVM(vm);
    return kJniVersion;
}

void rolvenaSetJavaVM(JavaVM* vm)
{
    Bridge& state = bridge();
    // Comes before the references are deleted, so that new host calls no longer choose the JNI
    // channel.
    setHostChannel(nullptr);
    std::lock_guard<std::mutex> lock(state.mutex);
    {
        // The block ends the attachment to the old VM before state.vm changes and the new VM is
        // asked for an environment.
        ScopedEnv old(state.vm);
        replaceGlobal(old.get(), state.activity, nullptr);
        replaceGlobal(old.get(), state.hintHelper, nullptr);
        replaceGlobal(old.get(), state.twitterHelper, nullptr);
    }
    state.vm = vm;
    if (!vm) return;
    ScopedEnv scope(vm);
    if (!scope.get()) {
        // Without an environment no class can be looked up: the bridge stays empty and the desktop
        // host stays in place.
        state.vm = nullptr;
        return;
    }
    attachClasses(scope.get(), state);
    setHostChannel(&channel());
}

bool rolvenaSetHostActivityClass(const char* className)
{
    Bridge& state = bridge();
    std::lock_guard<std::mutex> lock(state.mutex);
    ScopedEnv scope(state.vm);
    if (!scope.get() || !className) return false;
    // Looked up before the slot is touched, so a wrong name leaves the current activity class in
    // use.
    jclass found = findClass(scope.get(), className);
    if (!found) return false;
    replaceGlobal(scope.get(), state.activity, found);
    return true;
}

// The host may also bind the natives by name (System.loadLibrary without JNI_OnLoad support).
JNIEXPORT jfloat JNICALL Java_com_rolvena_game_RolvenaActivity_windowSizeX(JNIEnv* env, jobject self)
{
    return nativeWindowSizeX(env, self);
}

JNIEXPORT jfloat JNICALL Java_com_rolvena_game_RolvenaActivity_windowSizeY(JNIEnv* env, jobject self)
{
    return nativeWindowSizeY(env, self);
}

JNIEXPORT void JNICALL Java_com_rolvena_game_GameUtils_Rewards_HintHelper_hintNormCompleted(JNIEnv* env, jobject self,
                                                                                            jboolean completed)
{
    nativeHintNormCompleted(env, self, completed);
}

JNIEXPORT void JNICALL Java_com_rolvena_game_GameUtils_Rewards_TwitterRewardHelper_tweetCompleted(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jboolean completed)
{
    nativeTweetCompleted(env, self, completed);
}

}  // extern "C"
