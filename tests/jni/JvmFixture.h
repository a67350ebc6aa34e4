// One Java VM for the whole test program (a process can create only one), with our Java host
// classes on its class path and the game's JNI bridge attached to it.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

/// The process's VM: created before the first test with -Xcheck:jni, so that the VM itself reports
/// misuse of JNI (a call with an exception pending, local references piling up), and -Xrs, so that
/// it leaves the process's signals alone. Everything the VM prints is kept for the tests to read.
class Jvm {
public:
    static JavaVM* vm();
    /// The environment of the thread that created the VM (the test thread).
    static JNIEnv* env();
    /// What the VM has printed since the last call.
    static std::string takeOutput();
};

/// A headless engine plus the recording Java host, emptied before each test. After each test: no
/// Java exception is pending and the VM printed no JNI warning.
class JniFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    JNIEnv* env() const { return Jvm::env(); }
    /// The host activity class (a local reference, freed with the test's local frame).
    jclass activity() const { return activity_; }

    /// The calls the Java host recorded since the last take, as "method|arg|arg", oldest first.
    std::vector<std::u16string> hostCalls();
    void setHostFlag(const char* field, bool value);
    /// Runs RolvenaActivity.completeOnHostThread: a reward callback from a Java thread of the host's.
    void completeOnHostThread(bool hint, bool completed);
    float callWindowSize(const char* method);

private:
    /// Fails the test when the last call into Java threw, clearing the exception.
    bool hostThrew();

    jclass activity_ = nullptr;
};
