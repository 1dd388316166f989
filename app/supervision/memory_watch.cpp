/*
 * Turns one memory reading into a verdict and the delay before the next reading, keeping no state
 * between calls.
 */
#include "app/supervision/memory_watch.hpp"

#include "app/hosting/page_memory.hpp"

namespace tavrelle {

MemoryWatchRule page_memory_watch()
{
    return {.limit_kib = std::uint64_t{page_memory_limit.limit_mib} * 1024,
            .calm_interval = std::chrono::milliseconds(500),
            .close_interval = std::chrono::milliseconds(100)};
}

MemoryCheck check_resident(std::uint64_t resident_kib, const MemoryWatchRule& rule)
{
    if (resident_kib > rule.limit_kib) {
        return {.end = true, .next = rule.calm_interval};
    }
    // With a limit of 1000 KiB, 500 gives the calm interval, 501 the close one, and exactly 1000
    // is not ended.
    return {.end = false,
            .next = resident_kib > rule.limit_kib / 2 ? rule.close_interval : rule.calm_interval};
}

} // namespace tavrelle
