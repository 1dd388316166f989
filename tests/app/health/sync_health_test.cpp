// The sync's health on the native side: which reports make a notice, what it says, and what a
// closed window does. A notice is one per incident, here in the Chinese a zh_CN catalogue gives,
// with platforms named as users know them; repeats, also from a page loaded again, stay quiet.
#include "app/health/sync_health.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/health/plain_text.hpp"
#include "tests/app/health/chinese_texts.hpp"
#include "tests/app/health/sync_reports.hpp"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using testing::sync_where;

const WallTime start = WallTime(std::chrono::seconds(1'797'000'000));
// This is a plain pointer, so rows that put words before it wrap them in std::string first; two
// character pointers cannot be added.
constexpr const char* retry = "已保留现有配方，下次同步时自动重试。";

// Returns an optional so that a row can hold either this or std::nullopt and be compared directly
// with what report() returns. Failure and recovery notices share the tag "sync".
std::optional<DesktopNotice> notice(std::string title, std::string body)
{
    return DesktopNotice{"sync", std::move(title), std::move(body)};
}

const auto all_down = sync_where({{"douyin", "Load failed"},
                                  {"xiaohongshu", "Load failed"},
                                  {"channels", "Load failed"},
                                  {"bilibili", "Load failed"}});
const auto all_fine = sync_where({});

// The steps of a row feed one SyncHealth, so an expected notice depends on all the steps above it.
// What counts is which platforms fail, not why: in the first row the reasons change in the third
// step, yet nothing is said because the same four still fail.
TEST(SyncHealth, OneNoticePerIncidentAndOneOnRecovery)
{
    struct Step {
        SyncReport report;
        std::optional<DesktopNotice> notice;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the cloud goes down and comes back",
         {{all_down,
           notice("4 个平台同步失败：无法连接云端",
                  std::string("抖音、小红书、视频号、哔哩哔哩。") + retry)},
          {all_down, std::nullopt},
          {sync_where({{"douyin", "请求超时"},
                       {"xiaohongshu", "请求超时"},
                       {"channels", "Load failed"},
                       {"bilibili", "HTTP 503"}}),
           std::nullopt},
          {all_fine,
           notice("4 个平台已恢复同步", "抖音、小红书、视频号、哔哩哔哩。所有平台同步正常。")},
          {all_fine, std::nullopt}}},
        {"syncs that succeed say nothing", {{all_fine, std::nullopt}, {all_fine, std::nullopt}}},
        {"one platform's token is refused",
         {{sync_where({{"douyin", "HTTP 401"}}),
           notice("抖音同步失败：令牌被拒绝（HTTP 401）", retry)},
          {all_fine, notice("抖音已恢复同步", "所有平台同步正常。")}}},
        {"platforms failing for different reasons in one sync",
         {{sync_where({{"douyin", "HTTP 401"}, {"bilibili", "Failed to fetch"}}),
           notice("2 个平台同步失败",
                  std::string("抖音：令牌被拒绝（HTTP 401）；哔哩哔哩：无法连接云端。") + retry)}}},
        {"another platform fails while one still does",
         {{sync_where({{"douyin", "HTTP 401"}}),
           notice("抖音同步失败：令牌被拒绝（HTTP 401）", retry)},
          {sync_where({{"douyin", "HTTP 401"}, {"channels", "HTTP 500"}}),
           notice("视频号同步失败：云端服务出错（HTTP 500）",
                  std::string("抖音仍未恢复。") + retry)},
          {sync_where({{"channels", "HTTP 500"}}), notice("抖音已恢复同步", "视频号仍未恢复。")},
          {all_fine, notice("视频号已恢复同步", "所有平台同步正常。")}}},
        {"one platform recovers as another fails",
         {{sync_where({{"douyin", "HTTP 401"}}),
           notice("抖音同步失败：令牌被拒绝（HTTP 401）", retry)},
          {sync_where({{"bilibili", "NetworkError when attempting to fetch resource."}}),
           notice("哔哩哔哩同步失败：无法连接云端", std::string("抖音已恢复。") + retry)}}},
        {"platforms named in any order are named in the page's",
         {{{{{"bilibili", false, "HTTP 500"}, {"douyin", false, "HTTP 500"}}},
           notice("2 个平台同步失败：云端服务出错（HTTP 500）",
                  std::string("抖音、哔哩哔哩。") + retry)}}},
        {"platforms the health does not know, or named twice, change nothing more",
         {{{{{"tiktok", false, "Load failed"}}}, std::nullopt},
          {{{{"douyin", false, "HTTP 401"}, {"douyin", true, ""}}},
           notice("抖音同步失败：令牌被拒绝（HTTP 401）", retry)},
          {{{{"douyin", false, "HTTP 401"}}}, std::nullopt},
          {{}, std::nullopt}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new health for each row keeps incidents apart.
        SyncHealth health(testing::chinese_notice_texts());
        health.set_daemon_running(true);
        WallTime now = start;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            // The last row ends with an empty report while douyin is failing and expects no
            // notice: a platform missing from a report has not recovered. When a platform is named
            // twice, its first entry counts, so a later success does not cancel the failure.
            EXPECT_EQ(health.report(row.steps[i].report, now), row.steps[i].notice);
            now += 15min;
        }
    }
}

// The known failures must outlive the daemon being marked stopped and started. If stopping cleared
// them, each reload of the page would announce the same incident again.
TEST(SyncHealth, APageLoadedAgainReportingTheSameFailuresIsARepeat)
{
    SyncHealth health(testing::chinese_notice_texts());
    health.set_daemon_running(true);
    ASSERT_TRUE(health.report(all_down, start));
    // The page's process ends and the page loads again: it says its daemon stopped, starts it
    // from the remembered connection and syncs at once.
    health.set_daemon_running(false);
    health.set_daemon_running(true);
    EXPECT_EQ(health.report(all_down, start + 1min), std::nullopt);
    // The recovery notice shows that the incident was kept and not merely silenced: a health
    // without earlier failures says nothing about a sync in which all succeed.
    EXPECT_TRUE(health.report(all_fine, start + 2min));
}

// Three reports, 15 minutes apart: all fine, then xiaohongshu refused, then xiaohongshu
// unreachable. The second failure replaces the reason but not the start of the incident.
TEST(SyncHealth, KeepsWhenEachPlatformFailsSinceAndLastSucceeded)
{
    SyncHealth health(testing::chinese_notice_texts());
    EXPECT_EQ(health.state(), SyncState::Stopped);
    health.set_daemon_running(true);
    EXPECT_EQ(health.state(), SyncState::Syncing);
    health.report(all_fine, start);
    health.report(sync_where({{"xiaohongshu", "HTTP 401"}}), start + 15min);
    health.report(sync_where({{"xiaohongshu", "Load failed"}}), start + 30min);
    EXPECT_EQ(health.state(), SyncState::Failing);
    // The entries follow the order of the platforms, so index 1 is xiaohongshu and index 0 is
    // douyin, which succeeded in all three syncs.
    const PlatformHealth& failing = health.platform_health()[1];
    EXPECT_EQ(failing.failing_since, start + 15min) << "since the first failure of the incident";
    EXPECT_EQ(failing.last_success, start);
    EXPECT_EQ(failing.reason, "无法连接云端") << "the latest reason";
    const PlatformHealth& fine = health.platform_health()[0];
    EXPECT_EQ(fine.failing_since, std::nullopt);
    // A platform's success is recorded even when another one fails in the same report.
    EXPECT_EQ(fine.last_success, start + 30min);
    EXPECT_EQ(fine.reason, "");
    health.set_daemon_running(false);
    EXPECT_EQ(health.state(), SyncState::Stopped) << "a stopped daemon is stopped, failing or not";
}

// Feeds in markup and overlong reasons, as a cloud could send them. The key inside each text makes
// the four reasons differ, so the title gives just the count and the body lists platform and
// reason in turn.
TEST(SyncHealth, NoticesArePlainAndBounded)
{
    SyncHealth health(testing::chinese_notice_texts());
    SyncReport report;
    for (const Platform& platform : platforms) {
        report.platforms.push_back(
            {std::string(platform.key), false,
             "<a href='x'>" + std::string(platform.key) + "</a>" + std::string(3000, 'y')});
    }
    // The daemon was not marked as running here; report() gives its notice all the same.
    const auto said = health.report(report, start);
    ASSERT_TRUE(said);
    // The limits count characters, not bytes. A Chinese character takes three bytes in UTF-8, so
    // comparing size() would fail texts that are within bounds.
    EXPECT_LE(character_count(said->title), notice_title_limit);
    EXPECT_LE(character_count(said->body), notice_body_limit);
    EXPECT_EQ(said->title, "4 个平台同步失败");
    EXPECT_TRUE(said->body.starts_with("抖音：其他错误：＜a href='x'＞douyin＜/a＞yyy"))
        << said->body;
    // The angle brackets become full-width ones, which read alike but are not markup. The search
    // covers the whole body, not just the start checked above.
    EXPECT_EQ(said->body.find('<'), std::string::npos);
}

// The argument says whether there is a tray icon to come back through. The verdict keeps two
// things apart: hiding happens at each close while the daemon runs, the notice comes with the
// first.
TEST(SyncHealth, ClosingTheWindowWhileSyncingHidesItAndSaysSoOncePerRun)
{
    SyncHealth health(testing::chinese_notice_texts());
    // These two closes with the daemon stopped must not use up the notice, which is still expected
    // from the first close after the start.
    EXPECT_FALSE(health.window_closed(true).hide) << "a stopped daemon lets the window close";
    EXPECT_FALSE(health.window_closed(true).notice);

    health.set_daemon_running(true);
    const CloseVerdict first = health.window_closed(true);
    EXPECT_TRUE(first.hide);
    ASSERT_TRUE(first.notice);
    EXPECT_EQ(first.notice->tag, "background");
    EXPECT_EQ(first.notice->title, "配方仍在后台同步");
    EXPECT_NE(first.notice->body.find("点击托盘图标可回到窗口"), std::string::npos);

    const CloseVerdict again = health.window_closed(true);
    EXPECT_TRUE(again.hide);
    EXPECT_FALSE(again.notice) << "once per run";

    // A second health is needed because the first has already given its notice.
    SyncHealth without_tray(testing::chinese_notice_texts());
    without_tray.set_daemon_running(true);
    const CloseVerdict closed = without_tray.window_closed(false);
    ASSERT_TRUE(closed.notice);
    EXPECT_NE(closed.notice->body.find("再次打开桌面助手可回到窗口"), std::string::npos);
    // Without a tray icon, the text must not send the user to one, so the word for tray may not
    // appear anywhere in the body.
    EXPECT_EQ(closed.notice->body.find("托盘"), std::string::npos);
}

} // namespace
} // namespace tavrelle
