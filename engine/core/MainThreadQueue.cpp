/*
 * Collects functions under a mutex and runs them as one batch on the thread that calls drain(),
 * holding the lock only for the queue operations.
 */
#include "engine/core/MainThreadQueue.h"

#include <utility>

namespace engine {

MainThreadQueue* MainThreadQueue::getInstance()
{
    static MainThreadQueue instance;
    return &instance;
}

void MainThreadQueue::post(std::function<void()> function)
{
    if (!function) return;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(function));
}

void MainThreadQueue::drain()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leaves queue_ empty in constant time, so posts made by the running functions cannot
        // disturb the loop below.
        ready.swap(queue_);
    }
    // Run outside the lock, so a function may post again.
    for (auto& function : ready) function();
}

std::size_t MainThreadQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void MainThreadQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

}  // namespace engine
