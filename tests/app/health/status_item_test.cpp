// The tray icon's properties as plain values: what the icon and tooltip show in each state, and
// which signals tell a host that they changed.
#include "app/health/status_item.hpp"

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/health/chinese_texts.hpp"
#include "tests/support/environment.hpp"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;

// Words in English, so that a test failure shows which text the item took; the health's in
// Chinese, so that the tooltip shows which words came from where.
const TrayTexts texts{
    .title = "Tavrelle",
    .stopped = "Daemon stopped",
    .running = "Daemon running",
    .in_step = "In step, last synced {time}",
    .failing = "Platforms failing: {count}",
    .failing_since_success = "{platform}: {reason}, last synced {time}",
    .failing_never_synced = "{platform}: {reason}, never synced",
    .show_window = "Show",
    .sync_now = "Sync",
    .start_daemon = "Start",
    .stop_daemon = "Stop",
    .quit = "Quit",
};

// 2026-12-16 08:30:00 UTC.
const WallTime morning = WallTime(std::chrono::seconds(1'797'409'800));

// Eight bytes for two pixels, four to each. The tests pass the same picture through
// stopped_pixmap() and failing_pixmap() to get the expected icons, so they check which variant is
// chosen and not how it is coloured.
Pixmap two_pixels()
{
    return {2, 1, {255, 10, 200, 30, 128, 250, 250, 250}};
}

// Builds a report with one entry for each supported platform, in the order of the platforms table.
// A key that matches none of them gives a sync in which all succeeded.
SyncReport only_failing(const std::string& key, const std::string& reason)
{
    SyncReport report;
    for (const Platform& platform : platforms) {
        const bool fails = platform.key == key;
        report.platforms.push_back({std::string(platform.key), !fails, fails ? reason : ""});
    }
    return report;
}

// Local times in a zone of our choosing, whatever the machine's.
class StatusItemTest : public ::testing::Test {
protected:
    // Setting the variable is not enough: tzset() makes the C library take up the new zone before
    // local times are computed.
    void SetUp() override
    {
        testing::set_env("TZ", "Asia/Shanghai");
        tzset();
    }
    // The zone belongs to the whole process, so it is put back for the tests that run after this
    // one.
    void TearDown() override
    {
        testing::set_env("TZ", saved_zone);
        tzset();
    }

    // Read while the fixture is constructed, which GoogleTest does before SetUp(), so it holds the
    // machine's zone and not the one set for the test.
    std::optional<std::string> saved_zone = testing::get_env("TZ");
};

// One SyncHealth goes through stopped, running, in step and failing, so each block builds on the
// reports before it.
TEST_F(StatusItemTest, TheIconAndTooltipFollowTheState)
{
    const TrayIcon themed{"cn.tavrelle.desktop.assistant", two_pixels()};
    SyncHealth health(testing::chinese_notice_texts());

    // A stopped daemon still has the status Active; the grey pixels and the tooltip are what tell
    // the user.
    const auto stopped = status_item_properties("app.id", health, texts, themed, morning);
    EXPECT_EQ(stopped.status, "Active");
    EXPECT_EQ(stopped.icon_name, "") << "grey pixels, which a themed name would hide";
    EXPECT_EQ(stopped.icon_pixmaps, std::vector<Pixmap>{stopped_pixmap(two_pixels())});
    EXPECT_EQ(stopped.tooltip_text, "Daemon stopped");

    health.set_daemon_running(true);
    const auto running = status_item_properties("app.id", health, texts, themed, morning);
    EXPECT_EQ(running.status, "Active");
    EXPECT_EQ(running.icon_name, "cn.tavrelle.desktop.assistant");
    EXPECT_EQ(running.icon_pixmaps, std::vector<Pixmap>{two_pixels()});
    EXPECT_EQ(running.tooltip_text, "Daemon running");

    // The tooltip gives the time of the sync, not of the look at it: reported at 16:30 and read at
    // 17:30, it says 16:30.
    health.report(only_failing("", ""), morning);
    const auto in_step = status_item_properties("app.id", health, texts, themed, morning + 1h);
    EXPECT_EQ(in_step.tooltip_text, "In step, last synced 16:30");

    // The failure comes at 16:45, but the last success of this platform is still the 16:30 sync,
    // and that is the time shown.
    health.report(only_failing("channels", "HTTP 401"), morning + 15min);
    const auto failing = status_item_properties("app.id", health, texts, themed, morning + 1h);
    EXPECT_EQ(failing.status, "NeedsAttention");
    EXPECT_EQ(failing.icon_name, "");
    EXPECT_EQ(failing.icon_pixmaps, std::vector<Pixmap>{failing_pixmap(two_pixels())});
    // The ordinary and the attention pixels are the same failing picture, so a host that draws
    // either one shows the trouble.
    EXPECT_EQ(failing.attention_pixmaps, failing.icon_pixmaps);
    EXPECT_EQ(failing.tooltip_text,
              "Platforms failing: 1\n视频号: 令牌被拒绝（HTTP 401）, last synced 16:30");
    EXPECT_EQ(failing.tooltip_title, "Tavrelle");
    EXPECT_EQ(failing.id, "app.id");
    EXPECT_EQ(failing.category, "ApplicationStatus");
    EXPECT_EQ(failing.menu_path, "/MenuBar");
    EXPECT_FALSE(failing.item_is_menu);
}

TEST_F(StatusItemTest, TheTooltipListsEachFailingPlatformWithItsLastSuccess)
{
    SyncHealth health(testing::chinese_notice_texts());
    health.set_daemon_running(true);
    health.report(only_failing("douyin", "Load failed"), morning);
    SyncReport both = only_failing("douyin", "Load failed");
    // Index 3 must be the entry for bilibili. If the platforms were reordered, this would
    // overwrite another platform's outcome and name bilibili twice.
    both.platforms[3] = {"bilibili", false, "HTTP 503"};
    health.report(both, morning + 15h); // 2026-12-16 23:30 in Shanghai
    // Read at 00:30 on the 17th in Shanghai, so the success of 16:30 the day before carries its
    // date. The first report already had douyin failing, hence "never synced", while bilibili
    // succeeded in it.
    const auto item = status_item_properties("app.id", health, texts, TrayIcon{}, morning + 16h);
    EXPECT_EQ(item.tooltip_text,
              "Platforms failing: 2\n"
              "抖音: 无法连接云端, never synced\n"
              "哔哩哔哩: 云端服务出错（HTTP 503）, last synced 12-16 16:30");
}

// With no pixels there is nothing to recolour, and emptying the name as the other tests expect
// would leave no icon at all. A failure then shows through the attention icon's name.
TEST_F(StatusItemTest, WithoutPixelsTheThemedNameStandsForEveryState)
{
    const TrayIcon name_only{"app-icon", {}};
    SyncHealth health(testing::chinese_notice_texts());
    EXPECT_EQ(status_item_properties("id", health, texts, name_only, morning).icon_name,
              "app-icon");
    health.set_daemon_running(true);
    health.report(only_failing("douyin", "HTTP 500"), morning);
    const auto failing = status_item_properties("id", health, texts, name_only, morning);
    EXPECT_EQ(failing.icon_name, "app-icon");
    EXPECT_EQ(failing.attention_icon_name, "dialog-warning");
    EXPECT_TRUE(failing.icon_pixmaps.empty());
}

// The date appears as soon as the local day differs, not after 24 hours: 16:30 plus 7 hours is
// still the 16th, plus 8 hours is the 17th. The last row falls on the same month and day a year
// later, so comparing those two without the year would wrongly leave the date out.
TEST_F(StatusItemTest, ClockTextsAreShortOnTheSameDay)
{
    const struct {
        std::chrono::minutes after;
        const char* text;
    } cases[] = {
        {0min, "16:30"},
        {7h, "16:30"},              // 23:30 the same day in Shanghai
        {8h, "12-16 16:30"},        // past midnight there
        {24h * 365, "12-16 16:30"}, // a year on
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(clock_text(morning, morning + row.after), row.text);
    }
}

TEST(StatusItemSignals, NameWhatChanged)
{
    StatusItemProperties before;
    before.title = "T";
    before.status = "Active";
    before.tooltip_text = "Daemon running";
    const struct {
        const char* name;
        void (*change)(StatusItemProperties&);
        std::vector<std::string_view> signals;
    } cases[] = {
        {"nothing", [](StatusItemProperties&) {}, {}},
        {"the tooltip", [](StatusItemProperties& p) { p.tooltip_text = "x"; }, {"NewToolTip"}},
        {"the icon, which the tooltip shows too",
         [](StatusItemProperties& p) { p.icon_pixmaps = {two_pixels()}; },
         {"NewIcon", "NewToolTip"}},
        {"the status and its attention icon",
         [](StatusItemProperties& p) {
             p.status = "NeedsAttention";
             p.attention_pixmaps = {two_pixels()};
         },
         {"NewAttentionIcon", "NewStatus"}},
        {"the title", [](StatusItemProperties& p) { p.title = "U"; }, {"NewTitle"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row changes a fresh copy, so no change leaks into the next row. The vectors are
        // compared whole, which makes the order of the signals part of the expectation.
        StatusItemProperties after = before;
        row.change(after);
        EXPECT_EQ(changed_signals(before, after), row.signals);
    }
}

} // namespace
} // namespace tavrelle
