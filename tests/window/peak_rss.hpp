#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace tavrelle::testing {

// The largest resident size that each process below this one reaches while it watches, read
// every 20 ms on a thread of its own.
class PeakRss {
public:
    struct Peak {
        std::string name;
        std::uint64_t kib = 0;
    };

    PeakRss();
    PeakRss(const PeakRss&) = delete;
    PeakRss& operator=(const PeakRss&) = delete;
    ~PeakRss();

    std::map<pid_t, Peak> peaks() const;

private:
    void watch();

    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<pid_t, Peak> peaks_;
    std::thread thread_;
};

} // namespace tavrelle::testing
