/*
 * Turns SIGINT and SIGTERM into a flag for a loop to poll; the constructor clears the flag before
 * installing the handler, so a signal that comes right after installation is not erased.
 */
#include "engine/platform/QuitSignals.h"

namespace engine {

namespace {
volatile std::sig_atomic_t gQuitSignal = 0;

void onQuitSignal(int)
{
    gQuitSignal = 1;
}
}  // namespace

QuitSignals::QuitSignals()
{
    gQuitSignal = 0;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

QuitSignals::~QuitSignals()
{
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
}

bool QuitSignals::requested()
{
    return gQuitSignal != 0;
}

}  // namespace engine
