// Runs some work in a forked child that is then killed with SIGKILL: no exit handler, destructor
// or flush runs for it, as when the system kills the game.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

/// The caller must not hold the settings database open across the fork.
inline void runInKilledChild(const std::function<void()>& work)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        raise(SIGKILL);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}
