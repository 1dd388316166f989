#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrelle::dev_cloud {

// Lets waits inside request handlers end as soon as the service stops, so that a deliberately
// slow reply cannot hold up shutdown.
class StopLatch {
public:
    void trigger();
    // Waits for `duration`, or less once the latch has been triggered.
    void wait_for(std::chrono::milliseconds duration);

private:
    std::mutex mutex_;
    std::condition_variable triggered_;
    bool stopping_ = false;
};

} // namespace tavrelle::dev_cloud
