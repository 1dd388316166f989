// A page whose web process keeps ending, as under a cloud whose every answer ends it: the shell
// loads it again and it resumes its remembered connection three times, but the fourth restart
// within ten minutes loads it held, without resuming, and raises one notice; a start by hand
// counts afresh. The web process is killed from outside, as the kernel's or the shell's own
// memory watch would end it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/desktop/settings_text.hpp"
#include "app/shell/restart_cap_gtk.hpp"
#include "tests/window/panel_test.hpp"
#include "tests/window/reply_server.hpp"
#include "tests/window/web_processes.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kCapToken = "restart-cap-token";

class PageRestartCapTest : public PanelTest {
protected:
    static void SetUpTestSuite()
    {
        // Up to date for every platform: a resumed page syncs and stays.
        server_ = new RecipeReplyServer({}, {1024});
        DesktopServices services{
            .secrets = {.lookup =
                            [](SecretAnswer<std::optional<std::string>> answer) {
                                answer(std::string(kCapToken));
                            },
                        .store = [](std::string, SecretAnswer<void> answer) { answer({}); },
                        .clear = [](SecretAnswer<void> answer) { answer({}); }},
            .settings = {.read = []() -> std::expected<std::optional<std::string>, std::string> {
                             return settings_text({server_->base(), true});
                         },
                         .write = [](std::string_view) -> std::expected<void, std::string> {
                             return {};
                         },
                         .remove = []() -> std::expected<void, std::string> { return {}; }},
            .login_start = {.enabled = [] { return false; },
                            .set = [](bool) -> std::expected<void, std::string> { return {}; }},
            .notify = [](const DesktopNotice&) {},
            .daemon_running = [](bool) {},
            .log = {.append = [](std::span<const std::string>) -> std::expected<void, std::string> {
                        return {};
                    },
                    .previous_run = [](std::size_t)
                        -> std::expected<std::vector<std::string>, std::string> { return {}; },
                    .withhold = [](std::string_view) {}},
            .sync_reported = [](const SyncReport&) {},
            .daemon_started_by_hand = [] { page_started_by_hand(g_application_get_default()); },
        };
        options().handler = with_desktop_commands(std::move(services), dispatch);
        options().notify = [](const DesktopNotice& notice) { notices().push_back(notice); };
        PanelTest::SetUpTestSuite();
    }

    static std::vector<DesktopNotice>& notices()
    {
        static std::vector<DesktopNotice> raised;
        return raised;
    }

    static std::size_t answered(std::string_view name)
    {
        std::size_t count = 0;
        for (const std::string& call : window().answered_calls()) {
            count += call == name ? 1U : 0U;
        }
        return count;
    }

    // Kills the web process and waits until a new one has loaded the page and the page has read
    // its remembered connection; returns the log's lines then, oldest first, without stamps.
    static std::vector<std::string> kill_and_reload()
    {
        const std::vector<pid_t> before = web_processes();
        EXPECT_EQ(before.size(), 1U) << "the window's web process was not found";
        if (before.size() != 1) {
            return {};
        }
        const std::size_t read_before = answered("load_remembered_connection");
        EXPECT_EQ(::kill(before.front(), SIGKILL), 0);
        WebKitWebView* view = window().view();
        const bool replaced = window().wait_until(
            [&] {
                const std::vector<pid_t> now = web_processes();
                return now.size() == 1 && now.front() != before.front() &&
                    !webkit_web_view_is_loading(view) &&
                    answered("load_remembered_connection") > read_before;
            },
            30s);
        EXPECT_TRUE(replaced) << "no new web process loaded the page and read the connection";
        // Whatever the page starts on that answer, it starts before this runs.
        std::vector<std::string> lines = messages(log_lines(1));
        std::reverse(lines.begin(), lines.end());
        return lines;
    }

    static RecipeReplyServer* server_;
};

RecipeReplyServer* PageRestartCapTest::server_ = nullptr;

TEST_F(PageRestartCapTest, TheFourthRestartWithinTenMinutesDoesNotResumeAndRaisesOneNotice)
{
    const std::string resumed = "守护进程已启动（API: " + server_->base() + "）";
    // The page loaded for the test has resumed, so its reading of the connection is not taken
    // for that of the page after the first kill.
    const auto resumed_first = window().wait_in_page(
        "return document.getElementById('log-output').textContent.includes('守护进程已启动');",
        20s);
    ASSERT_TRUE(resumed_first.value_or(false)) << "the page loaded for the test did not resume";
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        const std::vector<std::string> lines = kill_and_reload();
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines[0], "页面已重新启动：页面进程意外退出");
        EXPECT_EQ(lines[1], resumed);
        EXPECT_EQ(text_of("status-badge"), "运行中");
    }
    EXPECT_TRUE(notices().empty());

    const std::vector<std::string> held = kill_and_reload();
    EXPECT_EQ(held,
              (std::vector<std::string>{"页面已重新启动：页面进程 10 分钟内多次意外退出，"
                                        "已停止自动同步；确认云端正常后请点击“启动守护进程”"}));
    EXPECT_EQ(text_of("status-badge"), "待启动");
    EXPECT_EQ(page("return document.getElementById('token-input').value;"), kCapToken)
        << "the connection is filled in, one click from starting";
    ASSERT_EQ(notices().size(), 1U);
    EXPECT_EQ(notices()[0].title, "页面反复意外退出，已停止自动同步");

    // Still held: a fifth end raises no second notice.
    EXPECT_EQ(kill_and_reload().size(), 1U);
    EXPECT_EQ(notices().size(), 1U);

    // A start by hand counts afresh: the next end resumes again.
    const std::size_t started = answered("set_daemon_running");
    click("btn-start");
    ASSERT_TRUE(window().wait_until([&] { return answered("set_daemon_running") > started; }, 10s));
    const std::vector<std::string> lines = kill_and_reload();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[1], resumed);
    EXPECT_EQ(notices().size(), 1U);
    const json call = settle("load_cached_recipe", "{ platform: 'douyin' }");
    EXPECT_TRUE(call.contains("resolved")) << "the page answers a bridge call: " << call.dump();
}

} // namespace
} // namespace tavrelle::testing
