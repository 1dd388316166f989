/*
 * Checks the conversion of a timespec to milliseconds, the current time and the ISO text made from
 * milliseconds. The conversion is tested with fixed values first and then serves as the yardstick
 * for the live clock.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

TEST(WallClock, MillisecondsSinceEpochRoundDownAndStopAtZero)
{
    struct Case {
        timespec time;
        std::uint64_t millis;
    };
    // Nanoseconds are cut, not rounded: 999,999 ns is still 0 ms and 1 s with 999,999,999 ns is
    // 1,999 ms. Times before the epoch give 0, as an unsigned result can't hold them.
    const Case cases[] = {
        {{-1, 999'999'999}, 0}, // the last nanosecond before the epoch
        {{-86'400, 0}, 0},         {{0, 0}, 0},
        {{0, 999'999}, 0},         {{0, 1'000'000}, 1},
        {{1, 999'999'999}, 1'999}, {{1'797'000'000, 123'456'789}, 1'797'000'000'123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time.tv_sec << "s " << c.time.tv_nsec << "ns");
        EXPECT_EQ(epoch_millis(c.time), c.millis);
    }
}

TEST(WallClock, FollowsTheCalendarClock)
{
    timespec before{};
    timespec after{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    const std::uint64_t now = wall_clock_ms();
    ::clock_gettime(CLOCK_REALTIME, &after);
    // Both bounds go through the same rounding as the value, so a reading within the same
    // millisecond still passes.
    EXPECT_LE(epoch_millis(before), now);
    EXPECT_LE(now, epoch_millis(after));
}

// The same text as the page's Date.prototype.toISOString, so kept lines of both read alike.
TEST(WallClock, IsoTextIsUtcWithMilliseconds)
{
    const struct {
        std::uint64_t millis;
        // Includes the leap day of 2000, a century year that has one because it divides by 400,
        // and milliseconds that need leading zeros (007).
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'797'000'000'123, "2026-12-11T14:40:00.123Z"},
        {951'782'400'007, "2000-02-29T00:00:00.007Z"},
        {4'102'444'799'999, "2099-12-31T23:59:59.999Z"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(utc_iso_text(row.millis), row.text);
    }
}

} // namespace
} // namespace tavrelle
