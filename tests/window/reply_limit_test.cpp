// Cloud replies that the page must not read whole, against a server in this process: one longer
// than the page will keep and one that never ends, both at full loopback speed. The page cuts
// each off while it streams, logs the platform's failure and goes on with the others; meanwhile
// it keeps answering and its web process stays far from a gigabyte.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/hosting/page_memory.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/window/panel_test.hpp"
#include "tests/window/peak_rss.hpp"
#include "tests/window/reply_server.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kReplyLimitToken = "reply-limit-token";
constexpr std::uint64_t kReplyLimit = 64ull << 20;
// What the page says of an answer with more values than it reads.
constexpr const char* kTooManyValues = "云端答复的值超过 100 万个";
// Memory, not time: a page that gathered an endless reply would pass this within seconds.
constexpr std::uint64_t kMemoryBoundKib = 1ull << 20;

class ReplyLimitTest : public PanelTest {
protected:
    // The page answers a question about its document and a call over the bridge.
    static void expect_page_answers()
    {
        EXPECT_EQ(page("return document.getElementById('btn-start').tagName;"), "BUTTON");
        const json call = settle("load_cached_recipe", "{ platform: 'douyin' }");
        EXPECT_TRUE(call.contains("resolved")) << call.dump();
    }

    // The web process, and unless `only_web` every other process WebKit started, stayed well
    // under a gigabyte.
    static void expect_small(const PeakRss& watch, bool only_web,
                             std::uint64_t bound_kib = kMemoryBoundKib)
    {
        bool saw_web_process = false;
        for (const auto& [pid, peak] : watch.peaks()) {
            SCOPED_TRACE(peak.name + " " + std::to_string(pid));
            const bool web = peak.name.starts_with("WebKitWebProces");
            if (web || !only_web) {
                EXPECT_LT(peak.kib, bound_kib);
            }
            saw_web_process = saw_web_process || web;
            // For a person reading the test's output: how close each came to the bound.
            std::cout << "peak RSS " << peak.name << " (" << pid << "): " << peak.kib / 1024
                      << " MiB\n";
        }
        EXPECT_TRUE(saw_web_process) << "the web process was never weighed";
    }

    void start_with(const RecipeReplyServer& server)
    {
        type("api-base-input", server.base());
        type("token-input", kReplyLimitToken);
        click("btn-start");
    }

    TempHome temp;
};

struct OversizedCase {
    const char* name;
    std::set<std::string> platforms;
    LongBody body;
    // The daemon's log after its first sync, newest first, without the start line.
    std::vector<std::string> expected;
    // Whether the body never ends. Then the page must hang up, as nothing else ends it (the
    // tail of a finite body may already sit in the sockets' buffers when the page lets go).
    // The hang-up may take a while: WebKit's network process (2.50) reads on at full speed for
    // seconds after the page has cancelled the body and aborted the request, holding what it
    // reads. For the same reason only the web process is held to the memory bound: the network
    // process passed a gigabyte in trials before it had the shell's memory limit, and that limit
    // is polled, so it may still overshoot before the engine ends the process.
    bool endless;
};

TEST_F(ReplyLimitTest, AReplyPastTheLimitFailsItsPlatformWhileItStreamsAndTheOthersGoOn)
{
    const std::vector<OversizedCase> cases{
        {"one byte past the limit",
         {"xiaohongshu"},
         {kReplyLimit + 1},
         {"配方同步完成: bilibili -> vnone", "配方同步完成: channels -> vnone",
          "配方同步失败: xiaohongshu (云端答复超过 64 MiB)", "配方同步完成: douyin -> vnone"},
         false},
        {"exactly the limit, which the page reads",
         {"channels"},
         {kReplyLimit},
         {"配方同步完成: bilibili -> vnone", "配方同步完成: channels -> vnone",
          "配方同步完成: xiaohongshu -> vnone", "配方同步完成: douyin -> vnone"},
         false},
        // The last platform: the network process's reading on would hold up any request after it.
        {"no end",
         {"bilibili"},
         {std::nullopt},
         {"配方同步失败: bilibili (云端答复超过 64 MiB)", "配方同步完成: channels -> vnone",
          "配方同步完成: xiaohongshu -> vnone", "配方同步完成: douyin -> vnone"},
         true},
    };
    for (const OversizedCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(window().reload());
        const RecipeReplyServer server(row.platforms, row.body);
        const PeakRss watch;
        start_with(server);

        std::vector<std::string> expected = row.expected;
        expected.push_back("守护进程已启动（API: " + server.base() + "）");
        EXPECT_EQ(messages(log_lines(expected.size())), expected);
        if (row.endless) {
            EXPECT_TRUE(window().wait_until(
                [&] { return server.hang_ups() == static_cast<int>(row.platforms.size()); }, 30s))
                << server.hang_ups() << " hang-ups";
        }
        expect_page_answers();
        expect_small(watch, row.endless);
    }
}

// Answers the page accepts by their length, each shaped to make the script engine hold as much as
// such an answer can: on all four platforms in one sync, the web process must stay well under the
// memory limit at which the engine would end it and the page would start over. An answer read
// costs the idle page's 200 MiB about a quarter of a gigabyte while it is decoded and parsed; a
// page that left those copies to the script heap's garbage piled up four of them in one sync, to
// about 700 MiB, and on a loaded machine past the limit. Five eighths of the limit leaves room for
// one such answer and not for four.
class HostileReplyTest : public ReplyLimitTest {};
constexpr std::uint64_t kHostileBoundKib = page_memory_limit.limit_mib * 1024ull * 5 / 8;

struct HostileCase {
    const char* name;
    BodyShape shape;
    // Every platform's line, or none when each fails with the answer refused.
    bool read;
};

TEST_F(HostileReplyTest, AnswersAtTheLimitInAnyShapeKeepTheWebProcessUnderItsMemoryLimit)
{
    // The string last: the page reads it, and the engine keeps what it freed for a while, which
    // would weigh on the case after it.
    const std::vector<HostileCase> cases{
        {"an array of empty objects", BodyShape::empty_objects, false},
        {"deep nesting", BodyShape::deep_nesting, false},
        {"many short strings", BodyShape::short_strings, false},
        {"many numbers", BodyShape::numbers, false},
        {"one long string", BodyShape::long_string, true},
    };
    const std::set<std::string> every{"douyin", "xiaohongshu", "channels", "bilibili"};
    for (const HostileCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(window().reload());
        const RecipeReplyServer server(every, {kReplyLimit, row.shape});
        const PeakRss watch;
        start_with(server);

        std::vector<std::string> expected;
        for (const char* platform : {"bilibili", "channels", "xiaohongshu", "douyin"}) {
            expected.push_back(row.read ? "配方同步完成: " + std::string(platform) + " -> vnone"
                                        : "配方同步失败: " + std::string(platform) + " (" +
                                       kTooManyValues + ")");
        }
        expected.push_back("守护进程已启动（API: " + server.base() + "）");
        EXPECT_EQ(messages(log_lines(expected.size(), 120s)), expected);
        expect_page_answers();
        expect_small(watch, true, kHostileBoundKib);
    }
}

} // namespace
} // namespace tavrelle::testing
