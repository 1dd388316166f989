// The words of the sync's notices as the shell takes them from its message catalogue: under a
// zh_CN locale exactly the Chinese that the display-free tests of the health are written against,
// under C the English of the source.
#include "app/shell/notice_texts_gtk.hpp"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/health/sync_health.hpp"
#include "app/names/identity.hpp"
#include "app/shell/translations_dir_gtk.hpp"
#include "tests/app/health/chinese_texts.hpp"
#include "tests/app/health/sync_reports.hpp"

namespace tavrelle::testing {
namespace {

using namespace std::chrono_literals;

// The catalogues the build compiled, under the locale each test picks. LANGUAGE would override
// any locale but C, so it is cleared meanwhile.
class NoticeTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before the variable is cleared, as the pointer from getenv may not outlive that.
        // An unset variable leaves language_ empty, so TearDown can tell it from one set to an
        // empty string.
        if (const char* language = std::getenv("LANGUAGE")) {
            language_ = language;
        }
        g_unsetenv("LANGUAGE");
        bind_translations(identity::package_name, TAVRELLE_TRANSLATIONS_DIR);
    }

    void TearDown() override
    {
        // GoogleTest runs this after a failed assertion too, so a missing locale in one test does
        // not leave its settings to the next.
        std::setlocale(LC_MESSAGES, locale_.c_str());
        if (language_) {
            g_setenv("LANGUAGE", language_->c_str(), TRUE);
        }
    }

    static void use_locale(const char* locale)
    {
        // The assertion returns from this helper alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well; otherwise they would compare texts under the
        // previous locale.
        ASSERT_NE(std::setlocale(LC_MESSAGES, locale), nullptr)
            << "the locale is not installed (scripts/install-deps test generates it)";
    }

private:
    // Read while the fixture is constructed, before SetUp and any use_locale(). A null locale asks
    // without changing anything, and the answer is copied because a later setlocale call may
    // overwrite it.
    std::string locale_ = std::setlocale(LC_MESSAGES, nullptr);
    std::optional<std::string> language_;
};

TEST_F(NoticeTextsTest, UnderAChineseLocaleTheyAreTheChineseTheHealthIsTestedWith)
{
    ASSERT_NO_FATAL_FAILURE(use_locale("zh_CN.UTF-8"));
    // A failure prints the message below and not the texts themselves, so the two named files have
    // to be compared by hand.
    EXPECT_TRUE(notice_texts() == chinese_notice_texts())
        << "po/zh_CN.po and tests/app/health/chinese_texts.hpp say different things";
}

// Each step's notice, title and body, or nothing when it says nothing; then the one that closing
// the window with a tray icon raises.
std::vector<std::vector<std::string>> notices_told()
{
    // The order matters, since a notice tells what changed from the step before. After all four
    // fail, a report with Douyin alone failing reads as three recovered and one still failing; the
    // third step then mixes two new failures with Douyin's recovery. A cause shared by all four
    // goes into the title, while differing causes are listed by platform in the body.
    const std::vector<SyncReport> steps{
        sync_where({{"douyin", "Load failed"},
                    {"xiaohongshu", "Load failed"},
                    {"channels", "Load failed"},
                    {"bilibili", "Load failed"}}),
        sync_where({{"douyin", "HTTP 401"}}),
        sync_where({{"channels", "HTTP 503"}, {"bilibili", "请求超时"}}),
        sync_where({}),
        sync_where({{"xiaohongshu", "Something odd"}}),
        sync_where({}),
        sync_where({{"douyin", "HTTP 502"},
                    {"xiaohongshu", "HTTP 502"},
                    {"channels", "HTTP 502"},
                    {"bilibili", "HTTP 502"}}),
    };
    // Built anew on each call, after the caller has set the locale: the texts are in that language
    // and no failures carry over from the previous locale's run.
    SyncHealth health(notice_texts());
    health.set_daemon_running(true);
    WallTime now = WallTime(std::chrono::seconds(1'797'000'000));
    std::vector<std::vector<std::string>> told;
    for (const SyncReport& step : steps) {
        // The clock moves before each report, so the first comes 15 minutes after the start and
        // the seventh 105 minutes after it.
        const auto notice = health.report(step, now += 15min);
        // A silent step still adds an empty entry, which keeps told[i] the answer to steps[i].
        told.push_back(notice ? std::vector{notice->title, notice->body}
                              : std::vector<std::string>{});
    }
    // Asked of the same health, whose last report had all four platforms failing; the expected
    // notice speaks of background syncing all the same.
    const auto closed = health.window_closed(true);
    told.push_back(closed.notice ? std::vector{closed.notice->title, closed.notice->body}
                                 : std::vector<std::string>{});
    return told;
}

TEST_F(NoticeTextsTest, NoticesReadInTheLocalesLanguage)
{
    // Each row holds eight notices: seven for the steps of notices_told() and one for the closed
    // window. The error strings fed in are the same for both locales, so the Chinese timeout text
    // has to come out as "The request timed out" under C, while the unknown "Something odd" is
    // quoted unchanged after "Other error".
    const struct {
        const char* locale;
        std::vector<std::vector<std::string>> notices;
    } cases[] = {
        {"zh_CN.UTF-8",
         {{"4 个平台同步失败：无法连接云端",
           "抖音、小红书、视频号、哔哩哔哩。已保留现有配方，下次同步时自动重试。"},
          {"3 个平台已恢复同步", "小红书、视频号、哔哩哔哩。抖音仍未恢复。"},
          {"2 个平台同步失败",
           "视频号：云端服务出错（HTTP 503）；哔哩哔哩：请求超时。抖音已恢复。"
           "已保留现有配方，下次同步时自动重试。"},
          {"2 个平台已恢复同步", "视频号、哔哩哔哩。所有平台同步正常。"},
          {"小红书同步失败：其他错误：Something odd", "已保留现有配方，下次同步时自动重试。"},
          {"小红书已恢复同步", "所有平台同步正常。"},
          {"4 个平台同步失败：云端服务出错（HTTP 502）",
           "抖音、小红书、视频号、哔哩哔哩。已保留现有配方，下次同步时自动重试。"},
          {"配方仍在后台同步",
           "窗口已关闭，守护进程继续按时同步。点击托盘图标可回到窗口；在托盘菜"
           "单中选择退出可停止同步。"}}},
        {"C",
         {{"4 platforms failed to sync: Cannot reach the cloud",
           "Douyin, Xiaohongshu, Channels, Bilibili. The recipes already kept stay in use; the "
           "next sync tries again."},
          {"3 platforms are syncing again",
           "Xiaohongshu, Channels, Bilibili. Still failing: Douyin."},
          {"2 platforms failed to sync",
           "Channels: The cloud's service failed (HTTP 503); Bilibili: The request timed out. "
           "Recovered: Douyin. The recipes already kept stay in use; the next sync tries again."},
          {"2 platforms are syncing again",
           "Channels, Bilibili. All platforms are syncing normally."},
          {"Xiaohongshu failed to sync: Other error: Something odd",
           "The recipes already kept stay in use; the next sync tries again."},
          {"Xiaohongshu is syncing again", "All platforms are syncing normally."},
          {"4 platforms failed to sync: The cloud's service failed (HTTP 502)",
           "Douyin, Xiaohongshu, Channels, Bilibili. The recipes already kept stay in use; the "
           "next sync tries again."},
          {"Recipes are still syncing in the background",
           "The window is closed and the daemon keeps syncing on schedule. Click the tray icon to "
           "return to the window; choose Quit in the tray menu to stop syncing."}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        // Has to come before notices_told(), which takes its texts from the locale in force at
        // that moment.
        ASSERT_NO_FATAL_FAILURE(use_locale(row.locale));
        EXPECT_EQ(notices_told(), row.notices);
    }
}

} // namespace
} // namespace tavrelle::testing
