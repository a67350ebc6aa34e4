#pragma once

#include <csignal>

namespace engine {

/// While alive, SIGINT and SIGTERM do not kill the process: they ask the platform loop to end
/// between frames (settings flushed, exit status 0). The previous handlers come back afterwards.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// True once a quit signal has arrived.
    static bool requested();

private:
    struct sigaction previousInt_ = {};
    struct sigaction previousTerm_ = {};
};

}  // namespace engine
