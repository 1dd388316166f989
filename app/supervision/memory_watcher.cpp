/*
 * Runs a loop on a background thread that finds matching processes, measures them, ends those past
 * the limit and sleeps. Handles found by one search are reused over later turns, and
 * check_resident sets both the verdict and the pace. The owner learns of a kill by polling
 * take_ended, which shares one atomic flag with the thread.
 */
#include "app/supervision/memory_watcher.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "app/supervision/descendant_process.hpp"
#include "base/thread_name.hpp"

namespace tavrelle {
namespace {

constexpr auto search_again = std::chrono::seconds(30);

} // namespace

MemoryWatcher::MemoryWatcher(pid_t root, std::string name, MemoryWatchRule rule)
    : root_(root)
    , name_(std::move(name))
    , rule_(rule)
    , thread_([this](const std::stop_token& stop) { run(stop); })
{
}

MemoryWatcher::~MemoryWatcher()
{
    // The stop request wakes the wait in run, so the join in the jthread's destructor need not sit
    // out an interval.
    thread_.request_stop();
}

bool MemoryWatcher::take_ended()
{
    // Reading and clearing in one step loses no kill made meanwhile; several kills between two
    // asks count as one.
    return ended_.exchange(false);
}

void MemoryWatcher::run(const std::stop_token& stop)
{
    name_this_thread("memory watch");
    std::vector<DescendantProcess> processes;
    auto searched_at = std::chrono::steady_clock::time_point::min();
    // Guards no data: the condition variable needs a lock to wait with.
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        std::chrono::milliseconds next = rule_.calm_interval;
        try {
            const auto now = std::chrono::steady_clock::now();
            const bool one_ended = std::ranges::any_of(
                processes, [](const DescendantProcess& process) { return !process.running(); });
            // The empty test comes first: it also keeps the subtraction from overflowing while
            // searched_at is still time_point::min().
            if (processes.empty() || one_ended || now - searched_at >= search_again) {
                processes = DescendantProcess::find_all(root_, name_);
                searched_at = now;
            }
            for (const DescendantProcess& process : processes) {
                const auto resident = process.resident_kib();
                if (!resident) {
                    continue;
                }
                const MemoryCheck check = check_resident(*resident, rule_);
                if (check.end && process.end()) {
                    ended_ = true;
                }
                // The shortest delay wins, so one process past half the limit sets the pace for
                // all.
                next = std::min(next, check.next);
            }
        } catch (...) {
            // Out of memory itself: looked at again next time, from a fresh search.
            processes.clear();
        }
        wake_.wait_for(lock, stop, next, [] { return false; });
    }
}

} // namespace tavrelle
