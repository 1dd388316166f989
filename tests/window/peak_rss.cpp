/*
 * Samples the memory of the processes below this one on a background thread and keeps each pid's
 * highest reading, under a mutex shared with peaks().
 */
#include "tests/window/peak_rss.hpp"

#include <algorithm>
#include <chrono>

#include <unistd.h>

#include "tests/support/process_tree.hpp"

namespace tavrelle::testing {
using namespace std::chrono_literals;

// The thread may run before this constructor ends, so thread_ is declared after the members
// watch() uses.
PeakRss::PeakRss()
    : thread_([this] { watch(); })
{
}

PeakRss::~PeakRss()
{
    // Set before the join, which would otherwise never return.
    stopping_ = true;
    thread_.join();
}

std::map<pid_t, PeakRss::Peak> PeakRss::peaks() const
{
    const std::lock_guard lock(mutex_);
    return peaks_;
}

void PeakRss::watch()
{
    while (!stopping_) {
        for (const pid_t pid : process_tree(::getpid())) {
            if (pid == ::getpid()) {
                continue;
            }
            const std::uint64_t kib = rss_kib(pid);
            const std::lock_guard lock(mutex_);
            Peak& peak = peaks_[pid];
            if (peak.name.empty()) {
                peak.name = process_name(pid);
            }
            peak.kib = std::max(peak.kib, kib);
        }
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace tavrelle::testing
