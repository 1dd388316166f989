#pragma once

#include <chrono>
#include <cstdint>

namespace tavrelle {

// The shell's own watch on the resident memory of the page's web process. The engine checks its
// memory limit only every 30 seconds (more often cost the idle window more than all else it does),
// and a page parsing a hostile answer grows by hundreds of megabytes a second: between two of the
// engine's checks it can reach several times the limit. The watch reads one small /proc file
// instead, twice a second (about 0.15 % of a core for the idle window), and ten times a second once
// the process is past half its limit, and ends the process past the limit: one growing by less
// than 2 GiB a second is ended before it reaches one and a half times the limit. The engine then
// reports the process gone and the shell loads the page again, counted as any other restart.
struct MemoryWatchRule {
    std::uint64_t limit_kib = 0;
    std::chrono::milliseconds calm_interval{};
    std::chrono::milliseconds close_interval{};
};

// The rule for the page_memory_limit.
MemoryWatchRule page_memory_watch();

struct MemoryCheck {
    bool end = false;                 // end the process now
    std::chrono::milliseconds next{}; // when to look again
};

// What to do about a process holding `resident_kib`.
MemoryCheck check_resident(std::uint64_t resident_kib, const MemoryWatchRule& rule);

} // namespace tavrelle
