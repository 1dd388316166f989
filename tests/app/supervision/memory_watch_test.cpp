#include "app/supervision/memory_watch.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/hosting/page_memory.hpp"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;

TEST(MemoryWatch, EndsTheProcessPastItsLimitAndLooksOftenOnceItIsPastHalf)
{
    const MemoryWatchRule rule{.limit_kib = 1000, .calm_interval = 1s, .close_interval = 200ms};
    struct Case {
        std::uint64_t resident_kib;
        bool end;
        std::chrono::milliseconds next;
    };
    const std::vector<Case> cases{
        {0, false, 1s},      {175, false, 1s},     {500, false, 1s}, {501, false, 200ms},
        {999, false, 200ms}, {1000, false, 200ms}, {1001, true, 1s}, {5000, true, 1s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.resident_kib);
        const MemoryCheck check = check_resident(row.resident_kib, rule);
        EXPECT_EQ(check.end, row.end);
        EXPECT_EQ(check.next, row.next);
    }
}

// A process that grows at a steady pace from the idle page's size is ended before one and a half
// times the limit, as long as it grows by less than the limit during one calm look and by less than
// half of it during one close look.
TEST(MemoryWatch, ThePagesRuleEndsARunawayBeforeOneAndAHalfTimesItsLimit)
{
    const MemoryWatchRule rule = page_memory_watch();
    ASSERT_EQ(rule.limit_kib, std::uint64_t{page_memory_limit.limit_mib} * 1024);
    // KiB per millisecond: up to nearly 2 GiB a second.
    for (const std::uint64_t pace : {1U, 100U, 1000U, 2000U}) {
        SCOPED_TRACE(pace);
        std::uint64_t resident = 175 * 1024;
        std::uint64_t peak = resident;
        for (int checks = 0; checks < 10'000; ++checks) {
            const MemoryCheck check = check_resident(resident, rule);
            if (check.end) {
                break;
            }
            resident += pace * static_cast<std::uint64_t>(check.next.count());
            peak = resident;
        }
        EXPECT_LT(peak, rule.limit_kib * 3 / 2);
    }
}

} // namespace
} // namespace tavrelle
