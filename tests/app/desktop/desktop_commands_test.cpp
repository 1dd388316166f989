// The desktop commands over fake services: what each command reads, keeps and answers.
#include "app/desktop/desktop_commands.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/desktop/settings_text.hpp"
#include "tests/app/calls/fake_handlers.hpp"

namespace tavrelle {
namespace {

using nlohmann::json;

// An in-memory desktop whose stores can be made to fail.
struct FakeDesktop {
    std::optional<std::string> token;
    std::optional<std::string> settings;
    bool login = false;
    std::optional<std::string> secret_failure;   // every secret call fails with it
    std::optional<std::string> settings_failure; // every settings call fails with it
    std::vector<DesktopNotice> notices;
    std::vector<bool> running;
    int started_by_hand = 0;

    DesktopServices services()
    {
        const auto secret_error = [this]() { return std::unexpected(*secret_failure); };
        return {
            .secrets = {
                .lookup = [=, this]() -> std::expected<std::optional<std::string>, std::string> {
                    if (secret_failure) return secret_error();
                    return token;
                },
                .store = [=, this](std::string_view kept) -> std::expected<void, std::string> {
                    if (secret_failure) return secret_error();
                    token = std::string(kept);
                    return {};
                },
                .clear = [=, this]() -> std::expected<void, std::string> {
                    if (secret_failure) return secret_error();
                    token.reset();
                    return {};
                },
            },
            .settings = {
                .read = [this]() -> std::expected<std::optional<std::string>, std::string> {
                    if (settings_failure) return std::unexpected(*settings_failure);
                    return settings;
                },
                .write = [this](std::string_view text) -> std::expected<void, std::string> {
                    if (settings_failure) return std::unexpected(*settings_failure);
                    settings = std::string(text);
                    return {};
                },
                .remove = [this]() -> std::expected<void, std::string> {
                    if (settings_failure) return std::unexpected(*settings_failure);
                    settings.reset();
                    return {};
                },
            },
            .login_start = {
                .enabled = [this] { return login; },
                .set = [this](bool enable) -> std::expected<void, std::string> {
                    login = enable;
                    return {};
                },
            },
            .notify = [this](const DesktopNotice& notice) { notices.push_back(notice); },
            .daemon_running = [this](bool now) { running.push_back(now); },
            .daemon_started_by_hand = [this] { ++started_by_hand; },
        };
    }
};

class DesktopCommandsTest : public ::testing::Test {
protected:
    // {"ok": value} or {"error": text}; "unhandled" when the call went on to the next handler.
    json call(std::string_view name, json payload = json::object())
    {
        const CommandHandler handler =
            with_desktop_commands(desktop.services(), testing::know_nothing(passed_on));
        const Outcome outcome = handler(name, std::move(payload));
        if (const auto* success = std::get_if<Success>(&outcome)) {
            return {{"ok", json::parse(success->json)}};
        }
        if (const auto* failure = std::get_if<Failure>(&outcome)) {
            return {{"error", failure->text}};
        }
        return "unhandled";
    }

    std::optional<RememberedConnection> remembered() const
    {
        return desktop.settings ? read_settings_text(*desktop.settings) : std::nullopt;
    }

    FakeDesktop desktop;
    std::vector<testing::SeenCall> passed_on;
};

TEST_F(DesktopCommandsTest, ARememberedConnectionComesBackWithItsToken)
{
    EXPECT_EQ(call("load_remembered_connection"), json({{"ok", nullptr}}));
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "https://cloud.example.com"}, {"token", "t0k"}}),
              json({{"ok", {{"tokenKept", true}, {"tokenProblem", ""}}}}));
    EXPECT_EQ(desktop.token, "t0k");
    ASSERT_TRUE(desktop.settings);
    EXPECT_EQ(desktop.settings->find("t0k"), std::string::npos) << "the token stays out of the settings";
    EXPECT_EQ(remembered(), (RememberedConnection{"https://cloud.example.com", true}));
    EXPECT_EQ(call("load_remembered_connection"),
              json({{"ok", {{"apiBaseUrl", "https://cloud.example.com"}, {"token", "t0k"}, {"tokenProblem", ""}}}}));
}

TEST_F(DesktopCommandsTest, WithoutASecretStoreOnlyTheApiBaseIsKept)
{
    desktop.secret_failure = "无法把令牌存入密钥环: no Secret Service";
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://localhost:4100"}, {"token", "t0k"}}),
              json({{"ok", {{"tokenKept", false}, {"tokenProblem", "无法把令牌存入密钥环: no Secret Service"}}}}));
    EXPECT_EQ(remembered(), (RememberedConnection{"http://localhost:4100", false}));
    // Nothing was kept, so loading does not ask the store and reports no problem.
    EXPECT_EQ(call("load_remembered_connection"),
              json({{"ok", {{"apiBaseUrl", "http://localhost:4100"}, {"token", ""}, {"tokenProblem", ""}}}}));
}

TEST_F(DesktopCommandsTest, AKeptTokenThatCannotBeReadBackIsAProblemNotAnError)
{
    ASSERT_EQ(call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}})["ok"]["tokenKept"], true);
    const struct {
        const char* name;
        std::optional<std::string> failure;
        bool token_gone;
        const char* problem;
    } cases[] = {
        {"store answers", std::nullopt, false, ""},
        {"store gone", "无法读取密钥环: locked", false, "无法读取密钥环: locked"},
        {"item removed by hand", std::nullopt, true, "密钥环中没有找到记住的令牌"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        desktop.secret_failure = row.failure;
        if (row.token_gone) {
            desktop.token.reset();
        }
        const json reply = call("load_remembered_connection")["ok"];
        EXPECT_EQ(reply["apiBaseUrl"], "http://a");
        EXPECT_EQ(reply["token"], row.failure || row.token_gone ? "" : "t0k");
        EXPECT_EQ(reply["tokenProblem"], row.problem);
    }
}

TEST_F(DesktopCommandsTest, AnEmptyTokenClearsAnEarlierOne)
{
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "old"}});
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://a"}}),
              json({{"ok", {{"tokenKept", false}, {"tokenProblem", ""}}}}));
    EXPECT_FALSE(desktop.token);
    EXPECT_EQ(call("load_remembered_connection")["ok"]["token"], "");
}

TEST_F(DesktopCommandsTest, SettingsThatCannotBeWrittenKeepNoTokenEither)
{
    desktop.settings_failure = "保存设置失败: Read-only file system (os error 30)";
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}}),
              json({{"error", "保存设置失败: Read-only file system (os error 30)"}}));
    EXPECT_FALSE(desktop.token) << "a token no settings point to would only linger";
}

TEST_F(DesktopCommandsTest, ForgettingRemovesSettingsAndToken)
{
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}});
    EXPECT_EQ(call("forget_connection"), json({{"ok", nullptr}}));
    EXPECT_FALSE(desktop.settings);
    EXPECT_FALSE(desktop.token);
    EXPECT_EQ(call("load_remembered_connection"), json({{"ok", nullptr}}));
    EXPECT_EQ(call("forget_connection"), json({{"ok", nullptr}})) << "forgetting twice is fine";

    // A token that was kept and cannot be removed is an error; with none kept it does not matter.
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}});
    desktop.secret_failure = "无法从密钥环删除令牌: locked";
    EXPECT_EQ(call("forget_connection"), json({{"error", "无法从密钥环删除令牌: locked"}}));
    EXPECT_EQ(call("forget_connection"), json({{"ok", nullptr}}));
}

TEST_F(DesktopCommandsTest, ArgumentsAreTakenLeniently)
{
    const struct {
        const char* name;
        const char* command;
        json payload;
        json reply;
    } cases[] = {
        {"no api base", "remember_connection", {{"token", "t"}}, {{"error", "apiBaseUrl 不能为空"}}},
        {"api base not text", "remember_connection", {{"apiBaseUrl", 7}}, {{"error", "apiBaseUrl 不能为空"}}},
        {"payload not an object", "remember_connection", "http://a", {{"error", "apiBaseUrl 不能为空"}}},
        {"enabled as text", "set_start_at_login", {{"enabled", "true"}}, {{"ok", false}}},
        {"enabled", "set_start_at_login", {{"enabled", true}}, {{"ok", true}}},
        {"enabled missing", "set_start_at_login", nullptr, {{"ok", false}}},
        {"notice without title", "show_desktop_notification", {{"body", "b"}}, {{"error", "通知标题不能为空"}}},
        {"notice", "show_desktop_notification", {{"tag", "douyin"}, {"title", "t"}, {"body", 3}}, {{"ok", nullptr}}},
        {"running as number", "set_daemon_running", {{"running", 1}}, {{"ok", nullptr}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call(row.command, row.payload), row.reply);
    }
    ASSERT_EQ(desktop.notices.size(), 1u);
    EXPECT_EQ(desktop.notices[0].tag, "douyin");
    EXPECT_EQ(desktop.notices[0].body, "");
    EXPECT_EQ(desktop.running, std::vector<bool>{false});
    EXPECT_FALSE(desktop.token);
}

TEST_F(DesktopCommandsTest, OnlyAStartByHandIsToldAsOne)
{
    const struct {
        const char* name;
        json payload;
        bool running;
        int by_hand;
    } cases[] = {
        {"a resumed start", {{"running", true}}, true, 0},
        {"a start by hand", {{"running", true}, {"byHand", true}}, true, 1},
        {"byHand as text", {{"running", true}, {"byHand", "true"}}, true, 0},
        {"a stop by hand", {{"running", false}, {"byHand", true}}, false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        desktop = FakeDesktop{};
        EXPECT_EQ(call("set_daemon_running", row.payload), json({{"ok", nullptr}}));
        EXPECT_EQ(desktop.running, std::vector<bool>{row.running});
        EXPECT_EQ(desktop.started_by_hand, row.by_hand);
    }
}

TEST_F(DesktopCommandsTest, StartAtLoginAnswersTheStateAfterTheChange)
{
    EXPECT_EQ(call("get_start_at_login"), json({{"ok", false}}));
    EXPECT_EQ(call("set_start_at_login", {{"enabled", true}}), json({{"ok", true}}));
    EXPECT_EQ(call("get_start_at_login"), json({{"ok", true}}));
    EXPECT_EQ(call("set_start_at_login", {{"enabled", false}}), json({{"ok", false}}));
    EXPECT_FALSE(desktop.login);
}

TEST_F(DesktopCommandsTest, OtherNamesGoOnUnchanged)
{
    EXPECT_EQ(call("load_cached_recipe", {{"platform", "douyin"}}), "unhandled");
    ASSERT_EQ(passed_on.size(), 1u);
    EXPECT_EQ(passed_on[0].name, "load_cached_recipe");
    EXPECT_EQ(passed_on[0].json, R"({"platform":"douyin"})");
}

} // namespace
} // namespace tavrelle
