/*
 * Ends timed waits early through a mutex-guarded flag that stays set, so waits begun after
 * trigger() return at once.
 */
#include "stop_latch.hpp"

namespace tavrelle::dev_cloud {

void StopLatch::trigger()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    triggered_.notify_all();
}

void StopLatch::wait_for(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    triggered_.wait_for(lock, duration, [this] { return stopping_; });
}

} // namespace tavrelle::dev_cloud
