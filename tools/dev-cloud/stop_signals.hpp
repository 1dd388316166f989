#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <signal.h>

namespace tavrelle::dev_cloud {

// Turns SIGINT and SIGTERM into a call of `on_signal` on a thread of its own, where stopping
// the server is safe (a signal handler could not do that). Should the process still be running
// `grace` after that call (a client keeps a thread busy), it ends at once, with status 0, as a
// stop was asked for. Construct it before any other thread starts, so that every thread
// inherits the blocked signals; it is destroyed when the service has stopped.
class StopSignals {
public:
    StopSignals(std::function<void()> on_signal, std::chrono::milliseconds grace);
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

private:
    void watch();
    void end_after_grace();

    sigset_t signals_{};
    std::function<void()> on_signal_;
    std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

} // namespace tavrelle::dev_cloud
