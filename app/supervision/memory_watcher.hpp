#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <sys/types.h>

#include "app/supervision/memory_watch.hpp"

namespace tavrelle {

// Watches, by `rule`, the resident memory of every running process below `root` whose command
// name starts with `name`, and ends one past the limit. It looks on a thread of its own: waking
// the window's main loop twice a second to look doubled the idle window's share of a core, where
// a sleeping thread's wake-ups cost next to nothing. The list of processes is renewed when it is
// empty, when one of them has ended and every 30 seconds, as a search reads every process's stat.
class MemoryWatcher {
public:
    MemoryWatcher(pid_t root, std::string name, MemoryWatchRule rule);
    MemoryWatcher(const MemoryWatcher&) = delete;
    MemoryWatcher& operator=(const MemoryWatcher&) = delete;
    // Stops the thread and waits for it, which is at once.
    ~MemoryWatcher();

    // Whether it ended a process since the last ask.
    bool take_ended();

private:
    void run(const std::stop_token& stop);

    const pid_t root_;
    const std::string name_;
    const MemoryWatchRule rule_;
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_; // last: it runs on what comes before
};

} // namespace tavrelle
