#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace tavrelle::dev_cloud {

// Turns SIGINT and SIGTERM into a call of `on_signal` on a thread of its own, where stopping
// the server is safe (a signal handler could not do that). Construct it before any other thread
// starts, so that every thread inherits the blocked signals.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> on_signal);
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

private:
    void watch();

    sigset_t signals_{};
    std::function<void()> on_signal_;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

} // namespace tavrelle::dev_cloud
