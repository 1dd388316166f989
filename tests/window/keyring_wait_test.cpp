// The window while the keyring has not answered, as while its unlock prompt is open: the page
// waits for its remembered token and everything else goes on, the other calls answered and the
// page drawn. Then what the page does with the keyring's answer, and what the real store says in
// a session without a secret service. Run on a private session bus with no services (see
// CMakeLists.txt).
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/desktop/desktop_services.hpp"
#include "app/desktop/settings_text.hpp"
#include "app/shell/secret_store_gtk.hpp"
#include "tests/window/panel_test.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Nothing listens there: a daemon started against it fails at once, without waiting.
constexpr const char* kRememberedCloud = "http://127.0.0.1:9";

using Lookup = SecretResult<std::optional<std::string>>;

// The lookups that have reached the keyring and that it has not answered yet, and how many have
// reached it in all.
std::vector<SecretAnswer<std::optional<std::string>>>& waiting_lookups()
{
    static std::vector<SecretAnswer<std::optional<std::string>>> lookups;
    return lookups;
}
std::size_t lookups_reached = 0;

class KeyringWaitTest : public PanelTest {
protected:
    static void SetUpTestSuite()
    {
        // The application's commands over a remembered connection whose token sits in a keyring
        // that answers only when a test says so.
        DesktopServices services = desktop_services();
        services.settings = {
            .read = []() -> std::expected<std::optional<std::string>, std::string> {
                return settings_text({kRememberedCloud, true});
            },
            .write = [](std::string_view) -> std::expected<void, std::string> { return {}; },
            .remove = []() -> std::expected<void, std::string> { return {}; },
        };
        services.secrets = {
            .lookup =
                [](SecretAnswer<std::optional<std::string>> answer) {
                    ++lookups_reached;
                    waiting_lookups().push_back(std::move(answer));
                },
            .store = [](std::string, SecretAnswer<void> answer) { answer({}); },
            .clear = [](SecretAnswer<void> answer) { answer({}); },
        };
        services.notify = [](const DesktopNotice&) {};
        services.daemon_running = [](bool) {};
        options().handler = with_desktop_commands(std::move(services), dispatch);
        PanelTest::SetUpTestSuite();
        // The start page asks too; once it has, no page but the next test's asks again.
        if (window_open()) {
            window().wait_until([] { return lookups_reached > 0; }, 20s);
        }
    }

    void SetUp() override
    {
        // A lookup of the page before that no test answered: the keyring takes one call at a
        // time, so the fresh page's own would wait behind it.
        answer_lookups(std::optional<std::string>());
        const std::size_t reached_before = lookups_reached;
        PanelTest::SetUp();
        ASSERT_TRUE(window().wait_until(
            [&] { return lookups_reached > reached_before && !waiting_lookups().empty(); }, 20s))
            << "the page did not ask the keyring for its remembered token";
    }

    static void answer_lookups(const Lookup& result)
    {
        for (const auto& answer : std::exchange(waiting_lookups(), {})) {
            answer(result);
        }
    }

    static bool log_holds(std::string_view text)
    {
        const auto held = window().wait_in_page(
            "return document.getElementById('log-output').textContent.includes(" +
                json(text).dump() + ");",
            20s);
        return held.value_or(false);
    }
};

TEST_F(KeyringWaitTest, WhileTheKeyringWaitsOtherCallsAreAnsweredAndThePageIsDrawn)
{
    const json idle = settle("check_system_idle", "{ thresholdSeconds: 60 }");
    EXPECT_EQ(idle["resolved"]["thresholdSeconds"], 60) << idle;
    EXPECT_TRUE(settle("get_start_at_login", "null")["resolved"].is_boolean());
    EXPECT_EQ(settle("plugin:window|close", "{}")["rejected"],
              "Command plugin:window|close not allowed by ACL");
    const auto shot = window().screenshot("keyring-waiting");
    ASSERT_TRUE(shot.has_value()) << shot.error();
    EXPECT_GT(shot->width, 0);
    EXPECT_EQ(text_of("status-badge"), "待启动");
    EXPECT_EQ(waiting_lookups().size(), 1U) << "the page's lookup still waits";

    // The keyring answers: the page goes on where it waited.
    answer_lookups(std::optional<std::string>("t0k-after-unlock"));
    EXPECT_TRUE(
        window()
            .wait_in_page(
                "return document.getElementById('status-badge').textContent === '运行中';", 20s)
            .value_or(false));
    EXPECT_EQ(page("return document.getElementById('token-input').value;"), "t0k-after-unlock");
    EXPECT_EQ(page("return document.getElementById('api-base-input').value;"), kRememberedCloud);
    click("btn-stop");
}

TEST_F(KeyringWaitTest, AKeyringLeftLockedAtLaunchAsksForTheTokenAndStartsNothing)
{
    answer_lookups(std::unexpected(
        SecretProblem{SecretFault::locked, "/org/freedesktop/secrets/collection/login/1"}));
    const std::string sentence = "系统密钥环已锁定且没有解锁（/org/freedesktop/secrets/collection/"
                                 "login/1），无法取回记住的令牌，请输入令牌后启动";
    ASSERT_TRUE(log_holds(sentence));
    EXPECT_EQ(messages(log_lines(1)), std::vector<std::string>{sentence});
    EXPECT_EQ(text_of("status-badge"), "待启动");
    EXPECT_EQ(page("return [document.getElementById('api-base-input').value,"
                   " document.getElementById('token-input').value,"
                   " document.getElementById('remember-connection').checked,"
                   " document.activeElement && document.activeElement.id];"),
              json({kRememberedCloud, "", true, "token-input"}));
}

TEST_F(KeyringWaitTest, WithoutASecretServiceTheStoreSaysSoWithTheBusOwnWords)
{
    const SecretStore store = libsecret_store();
    std::vector<SecretProblem> problems;
    const auto note = [&problems](const auto& result) {
        problems.push_back(result ? SecretProblem{} : result.error());
    };
    store.lookup(note);
    store.store("t0k", note);
    store.clear(note);
    ASSERT_TRUE(window().wait_until([&] { return problems.size() == 3; }, 20s));
    for (const SecretProblem& problem : problems) {
        EXPECT_EQ(problem.fault, SecretFault::absent) << problem.detail;
        EXPECT_NE(problem.detail.find("org.freedesktop.secrets"), std::string::npos)
            << problem.detail;
    }
}

} // namespace
} // namespace tavrelle::testing
