// A page that runs away with memory, as one parsing a hostile answer would: the shell's own watch
// ends its web process past the memory limit, well before one and a half times it, where the
// engine's check every 30 seconds would let it grow for gigabytes; the page is loaded again and
// says why.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/hosting/page_memory.hpp"
#include "tests/window/panel_test.hpp"
#include "tests/window/peak_rss.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;

class PageMemoryWatchTest : public PanelTest {};

TEST_F(PageMemoryWatchTest, ARunawayPageIsEndedBeforeOneAndAHalfTimesItsLimitAndLoadedAgain)
{
    const std::size_t navigations = window().navigations().size();
    const PeakRss watch;
    // Objects held for good, a few hundred thousand at a time: the script engine's own pace.
    ASSERT_EQ(page("const held = [];"
                   "const grow = () => {"
                   "  for (let i = 0; i < 10; i += 1) held.push(Array.from({ length: 50000 }, (_, "
                   "n) => ({ n })));"
                   "  setTimeout(grow, 0);"
                   "};"
                   "setTimeout(grow, 0);"
                   "return true;"),
              true);
    const auto restarted = [&] {
        const auto& seen = window().navigations();
        for (std::size_t at = navigations; at < seen.size(); ++at) {
            if (seen[at].uri.ends_with("#restarted=memory")) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(window().wait_until(restarted, 90s)) << "the page was not loaded again";
    ASSERT_TRUE(
        window().wait_until([&] { return !webkit_web_view_is_loading(window().view()); }, 20s));
    const auto told = window().wait_in_page(
        "return document.getElementById('log-output').textContent.includes('页面已重新启动');",
        20s);
    ASSERT_TRUE(told.has_value()) << told.error();

    // The page grows by tens of MiB between two of the test's weighings on a loaded machine, so
    // the last one before the end may fall short of the limit itself (1,007 MiB in one run): nine
    // tenths of it shows that the page was ended for its size and not before it grew.
    const std::uint64_t limit_kib = std::uint64_t{page_memory_limit.limit_mib} * 1024;
    bool weighed = false;
    for (const auto& [pid, peak] : watch.peaks()) {
        if (!peak.name.starts_with("WebKitWebProces")) {
            continue;
        }
        std::cout << "peak RSS " << peak.name << " (" << pid << "): " << peak.kib / 1024
                  << " MiB\n";
        EXPECT_LT(peak.kib, limit_kib * 3 / 2);
        weighed = weighed || peak.kib > limit_kib * 9 / 10;
    }
    EXPECT_TRUE(weighed) << "no web process was seen near the limit";
    const auto lines = messages(log_lines(1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "页面已重新启动：页面进程超出内存上限");
    const nlohmann::json call = settle("load_cached_recipe", "{ platform: 'douyin' }");
    EXPECT_TRUE(call.contains("resolved")) << "the page answers a bridge call: " << call.dump();
}

} // namespace
} // namespace tavrelle::testing
