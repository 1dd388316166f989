/*
 * Checks that the idle status repeats the two numbers it was given, stamps the current time and
 * reports idle once the reported seconds reach the threshold.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "commands/idle.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

TEST(SystemIdle, IdleWhenReportedReachesThreshold)
{
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t threshold;
        std::uint64_t reported;
        bool idle;
    };
    // Reaching the threshold is enough: 900 of 900 is idle, 899 isn't. A threshold of 0 is idle at
    // once, and the pairs around the largest 64-bit value would expose a comparison that adds or
    // subtracts and wraps around.
    constexpr Case cases[] = {
        {900, 0, false}, {900, 899, false}, {900, 900, true},      {60, 60, true}, {0, 0, true},
        {0, max, true},  {max, max, true},  {max, max - 1, false}, {5, max, true}, {max, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threshold << " vs " << c.reported);
        const std::uint64_t before = wall_clock_ms();
        const SystemIdleStatus status = check_system_idle(c.threshold, c.reported);
        const std::uint64_t after = wall_clock_ms();
        EXPECT_EQ(status.idleSeconds, c.reported);
        EXPECT_EQ(status.thresholdSeconds, c.threshold);
        EXPECT_EQ(status.isIdle, c.idle);
        EXPECT_GE(status.timestampMs, before);
        EXPECT_LE(status.timestampMs, after);
    }
}

} // namespace
} // namespace tavrelle
