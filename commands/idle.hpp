#pragma once

#include <cstdint>

namespace tavrelle {

// Whether an idle time the caller observed has reached a threshold, stamped with the time.
struct SystemIdleStatus {
    std::uint64_t idleSeconds;
    bool isIdle;
    std::uint64_t thresholdSeconds;
    std::uint64_t timestampMs;
};

inline constexpr std::uint64_t default_idle_threshold_seconds = 900;

// Compares the reported idle time with the threshold; reads only the wall clock.
SystemIdleStatus check_system_idle(std::uint64_t threshold_seconds,
                                   std::uint64_t reported_idle_seconds);

} // namespace tavrelle
