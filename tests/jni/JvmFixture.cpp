/*
 * Starts a Java VM inside the test process and lets each test drive the Java host through JNI. A
 * global test environment creates the VM, hands it to the bridge's JNI_OnLoad and destroys it
 * after the run. The VM's printed text collects in one mutex-guarded string, which takeOutput
 * empties. Each fixture opens a local frame, looks up the host class and clears what an earlier
 * test left; teardown checks for pending exceptions and printed warnings.
 */
#include "JvmFixture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Platform/jni/JniBridge.h"

namespace {

JavaVM* gVm = nullptr;
// A JNIEnv belongs to one thread, so this pointer may be used only on the thread that ran
// JvmEnvironment::SetUp.
JNIEnv* gEnv = nullptr;

std::mutex gOutputMutex;
std::string gOutput;

// The VM calls this in place of vfprintf, possibly from threads of its own, so the append is made
// under the lock.
jint JNICALL keepVmOutput(FILE*, const char* format, va_list args)
{
    char line[2048];
    int length = std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(gOutputMutex);
    gOutput += line;
    return length;
}

class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The options hold a bare pointer into this string, so it must outlive the
        // JNI_CreateJavaVM call.
        std::string classPath = std::string("-Djava.class.path=") + ROLVENA_JNI_CLASS_DIR;
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xrs"), nullptr},
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&keepVmOutput)},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = static_cast<jint>(std::size(options));
        args.options = options;
        // An option the VM does not know then fails the creation instead of being dropped
        // silently.
        args.ignoreUnrecognized = JNI_FALSE;
        ASSERT_EQ(JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&gEnv), &args), JNI_OK);
        // The host's System.loadLibrary would make this call.
        ASSERT_EQ(JNI_OnLoad(gVm, nullptr), JNI_VERSION_1_6);
    }

    void TearDown() override
    {
        // Without a VM, SetUp failed and there is nothing to detach. Otherwise the bridge lets go
        // of the VM before it is destroyed.
        if (!gVm) return;
        rolvenaSetJavaVM(nullptr);
        gVm->DestroyJavaVM();
        gVm = nullptr;
        gEnv = nullptr;
    }
};

[[maybe_unused]] const auto* const gJvmEnvironment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

std::u16string toUtf16(JNIEnv* env, jstring string)
{
    const jchar* chars = env->GetStringChars(string, nullptr);
    // GetStringChars does not promise a terminating zero, so the length is passed explicitly. The
    // copy must be made before the characters are released.
    std::u16string text(reinterpret_cast<const char16_t*>(chars),
                        static_cast<std::size_t>(env->GetStringLength(string)));
    env->ReleaseStringChars(string, chars);
    return text;
}

}  // namespace

JavaVM* Jvm::vm()
{
    return gVm;
}

JNIEnv* Jvm::env()
{
    return gEnv;
}

std::string Jvm::takeOutput()
{
    std::lock_guard<std::mutex> lock(gOutputMutex);
    std::string taken;
    // Swapping empties the shared string in the same locked step, so text printed meanwhile is
    // neither lost nor returned twice.
    taken.swap(gOutput);
    return taken;
}

void JniFixture::SetUp()
{
    EngineFixture::SetUp();
    ASSERT_NE(env(), nullptr);
    // A frame of our own: the test's references go with it, and -Xcheck:jni measures the bridge's
    // references against its small capacity.
    ASSERT_EQ(env()->PushLocalFrame(16), JNI_OK);
    activity_ = env()->FindClass(kHostActivityClass);
    ASSERT_NE(activity_, nullptr);
    // Called for its side effect: it drains calls recorded earlier. It needs activity_, so it
    // follows FindClass.
    hostCalls();
    setHostFlag("connected", false);
    setHostFlag("reviewShown", false);
    setHostFlag("throwOnExitAd", false);
    Jvm::takeOutput();
}

void JniFixture::TearDown()
{
    if (env()) {
        EXPECT_FALSE(env()->ExceptionCheck()) << "a Java exception is pending";
        // Clearing keeps one test's exception from reaching the next one. Popping the frame then
        // frees activity_, which must not be used afterwards.
        env()->ExceptionClear();
        env()->PopLocalFrame(nullptr);
        rolvenaSetHostActivityClass(kHostActivityClass);
    }
    // Taken after the JNI work above, so that warnings printed during it count too.
    std::string output = Jvm::takeOutput();
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EngineFixture::TearDown();
}

bool JniFixture::hostThrew()
{
    if (!env()->ExceptionCheck()) return false;
    env()->ExceptionDescribe();
    ADD_FAILURE() << "the Java host threw (described above)";
    return true;
}

std::vector<std::u16string> JniFixture::hostCalls()
{
    jmethodID take = env()->GetStaticMethodID(activity_, "takeCalls", "()[Ljava/lang/String;");
    auto calls = static_cast<jobjectArray>(env()->CallStaticObjectMethod(activity_, take));
    if (hostThrew()) return {};
    std::vector<std::u16string> lines;
    for (jsize i = 0; i < env()->GetArrayLength(calls); ++i) {
        auto line = static_cast<jstring>(env()->GetObjectArrayElement(calls, i));
        lines.push_back(toUtf16(env(), line));
        // Freed in each round, so that a long list of calls does not outgrow the local frame of 16
        // references.
        env()->DeleteLocalRef(line);
    }
    env()->DeleteLocalRef(calls);
    return lines;
}

void JniFixture::setHostFlag(const char* field, bool value)
{
    jfieldID id = env()->GetStaticFieldID(activity_, field, "Z");
    env()->SetStaticBooleanField(activity_, id, value ? JNI_TRUE : JNI_FALSE);
}

void JniFixture::completeOnHostThread(bool hint, bool completed)
{
    jmethodID method = env()->GetStaticMethodID(activity_, "completeOnHostThread", "(ZZ)V");
    env()->CallStaticVoidMethod(activity_, method, hint ? JNI_TRUE : JNI_FALSE, completed ? JNI_TRUE : JNI_FALSE);
    hostThrew();
}

float JniFixture::callWindowSize(const char* method)
{
    float size = env()->CallStaticFloatMethod(activity_, env()->GetStaticMethodID(activity_, method, "()F"));
    // After a throw the returned number means nothing, so -1 stands for failure and the test is
    // already marked as failed.
    return hostThrew() ? -1.0f : size;
}
