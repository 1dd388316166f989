/*
 * Builds an idle report from the caller's figures; the comparison is inclusive, so 900 seconds
 * against a threshold of 900 is idle.
 */
#include "commands/idle.hpp"

#include "base/wall_clock.hpp"

namespace tavrelle {

SystemIdleStatus check_system_idle(std::uint64_t threshold_seconds,
                                   std::uint64_t reported_idle_seconds)
{
    return {
        .idleSeconds = reported_idle_seconds,
        .isIdle = reported_idle_seconds >= threshold_seconds,
        .thresholdSeconds = threshold_seconds,
        .timestampMs = wall_clock_ms(),
    };
}

} // namespace tavrelle
