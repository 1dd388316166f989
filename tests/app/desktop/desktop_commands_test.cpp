// The desktop commands over fake services: what each command reads, keeps and answers.
#include "app/desktop/desktop_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/calls/acl.hpp"
#include "app/desktop/desktop_files.hpp"
#include "app/desktop/settings_text.hpp"
#include "tests/app/calls/fake_handlers.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_files.hpp"

namespace tavrelle {
namespace {

using nlohmann::json;

// An in-memory desktop whose stores can be made to fail. Its keyring answers at once, or, when
// `keyring_waits`, holds each answer until the test gives it, as one does while the user looks at
// its unlock prompt.
struct FakeDesktop {
    // What the keyring holds, with nullopt for no item.
    std::optional<std::string> token;
    // The saved settings text, or nullopt when nothing has been written or it was removed.
    std::optional<std::string> settings;
    bool login = false;
    std::optional<SecretProblem> secret_failure; // every secret call fails with it
    std::optional<std::string> settings_failure; // every settings call fails with it
    bool keyring_waits = false;
    // Answers not given yet, oldest first. Each one carries the callback of the secret call it
    // belongs to.
    std::vector<std::function<void()>> held_answers;
    // Filled on arrival and not when the answer is given, so a test can see which calls got
    // through while the keyring waits.
    std::vector<std::string> secret_calls; // each secret call, as it reaches the keyring
    std::vector<DesktopNotice> notices;
    std::vector<bool> running;
    std::vector<SyncReport> reports;
    std::vector<std::string> kept_lines;
    std::vector<std::string> previous_run;
    std::vector<std::size_t> previous_counts; // what each load of the previous run asked for
    std::vector<std::string> withheld;
    std::optional<std::string> log_failure; // every log call fails with it

    // Gives the answers the keyring holds now, in the order it took the calls; calls that
    // reach it meanwhile wait for the next time.
    void answer_secret_calls()
    {
        // The list is emptied before the loop because an answer may let the next queued secret
        // call through, which then adds to held_answers. Walking the member itself would break its
        // iterators and answer that new call in the same round.
        const std::vector<std::function<void()>> now = std::exchange(held_answers, {});
        for (const auto& give : now) {
            give();
        }
    }
    int started_by_hand = 0;

    // The returned functions keep a pointer to this object, so it must outlive them and stay where
    // it is. Fields may change at any time, even by assigning a whole new FakeDesktop, and the
    // services see the new values.
    DesktopServices services()
    {
        // Runs an answer now or holds it, as keyring_waits says when the call arrives. The secret
        // functions capture this lambda by value, because it is a local that is gone once
        // services() returns.
        const auto answer = [this](std::function<void()> give) {
            if (keyring_waits) {
                held_answers.push_back(std::move(give));
            } else {
                give();
            }
        };
        return {
            .secrets =
                {
                    .lookup =
                        [=, this](SecretAnswer<std::optional<std::string>> done) {
                            secret_calls.emplace_back("lookup");
                            // The failure and the token are read when the answer is given, so a
                            // change made while the call is held shows up in its reply.
                            answer([this, done] {
                                if (secret_failure)
                                    return done(std::unexpected(*secret_failure));
                                done(token);
                            });
                        },
                    .store =
                        [=, this](std::string kept, SecretAnswer<void> done) {
                            secret_calls.push_back("store " + kept);
                            answer([this, kept, done] {
                                // A failed store leaves the earlier token in place, as the
                                // assignment comes after this check.
                                if (secret_failure)
                                    return done(std::unexpected(*secret_failure));
                                token = kept;
                                done({});
                            });
                        },
                    .clear =
                        [=, this](SecretAnswer<void> done) {
                            secret_calls.emplace_back("clear");
                            answer([this, done] {
                                if (secret_failure)
                                    return done(std::unexpected(*secret_failure));
                                token.reset();
                                done({});
                            });
                        },
                },
            .settings =
                {
                    .read = [this]() -> std::expected<std::optional<std::string>, std::string> {
                        if (settings_failure)
                            return std::unexpected(*settings_failure);
                        return settings;
                    },
                    .write = [this](std::string_view text) -> std::expected<void, std::string> {
                        if (settings_failure)
                            return std::unexpected(*settings_failure);
                        settings = std::string(text);
                        return {};
                    },
                    .remove = [this]() -> std::expected<void, std::string> {
                        if (settings_failure)
                            return std::unexpected(*settings_failure);
                        settings.reset();
                        return {};
                    },
                },
            .login_start =
                {
                    .enabled = [this] { return login; },
                    .set = [this](bool enable) -> std::expected<void, std::string> {
                        login = enable;
                        return {};
                    },
                },
            .notify = [this](const DesktopNotice& notice) { notices.push_back(notice); },
            .daemon_running = [this](bool now) { running.push_back(now); },
            .log =
                {
                    .append = [this](std::span<const std::string> lines)
                        -> std::expected<void, std::string> {
                        if (log_failure)
                            return std::unexpected(*log_failure);
                        kept_lines.insert(kept_lines.end(), lines.begin(), lines.end());
                        return {};
                    },
                    .previous_run = [this](std::size_t count)
                        -> std::expected<std::vector<std::string>, std::string> {
                        if (log_failure)
                            return std::unexpected(*log_failure);
                        // Noted after the failure check, so a load that fails leaves no count
                        // behind.
                        previous_counts.push_back(count);
                        // The smaller of the two numbers keeps the start from falling before the
                        // first line. With 30 lines and a count of 20, the copy starts at index
                        // 10.
                        const auto shown = static_cast<long>(std::min(count, previous_run.size()));
                        return std::vector<std::string>(previous_run.end() - shown,
                                                        previous_run.end());
                    },
                    .withhold = [this](std::string_view secret) { withheld.emplace_back(secret); },
                },
            .sync_reported = [this](const SyncReport& report) { reports.push_back(report); },
            .daemon_started_by_hand = [this] { ++started_by_hand; },
        };
    }
};

// The two problems differ in kind as well as detail: the replies word an absent service and a
// locked keyring differently and put the detail in brackets.
const SecretProblem no_service{SecretFault::absent,
                               "The name org.freedesktop.secrets was not provided by any .service "
                               "files"};
const SecretProblem locked{SecretFault::locked, "/org/freedesktop/secrets/collection/login/1"};

// Sends calls through route_call to one handler over a FakeDesktop and turns each result into a
// small JSON value the tests can compare. start() hands back a reply that may be filled later,
// while call() reads it at once. Names the desktop commands do not take end up in passed_on.
class DesktopCommandsTest : public ::testing::Test {
protected:
    // What a call settles to, once it has: {"ok": value} or {"error": text}, "unhandled" when
    // the call went on to the next handler, null while it waits for the keyring.
    using Reply = std::shared_ptr<json>;

    // The callback and the test share the reply, so an answer that comes after this method has
    // returned still reaches the test.
    Reply start(std::string_view name, json payload = json::object())
    {
        auto reply = std::make_shared<json>();
        route_call(handler, name, std::move(payload), [reply](RoutedCall call) {
            if (call.route == CallRoute::unknown) {
                *reply = "unhandled";
            } else if (call.reply) {
                *reply = {{"ok", json::parse(*call.reply)}};
            } else {
                *reply = {{"error", call.reply.error()}};
            }
        });
        return reply;
    }

    // The call's reply, which the keyring's answers at once make it give at once.
    json call(std::string_view name, json payload = json::object())
    {
        // Copies the reply as it stands now. A secret call made while keyring_waits is set would
        // give null here, so such tests use start() and keep the pointer.
        return *start(name, std::move(payload));
    }

    // Reads the stored text back through the real parser, so tests compare its fields and need not
    // know the format.
    std::optional<RememberedConnection> remembered() const
    {
        return desktop.settings ? read_settings_text(*desktop.settings) : std::nullopt;
    }

    // Declared before the handler because its initializer uses both desktop and passed_on. Members
    // are destroyed in reverse, so the handler also goes before the things it refers to.
    FakeDesktop desktop;
    std::vector<testing::SeenCall> passed_on;
    // One handler for the whole test, as the window has: its secret calls share one queue.
    const CommandHandler handler =
        with_desktop_commands(desktop.services(), testing::know_nothing(passed_on));
};

TEST_F(DesktopCommandsTest, ARememberedConnectionComesBackWithItsToken)
{
    // With nothing remembered the answer is a null value and not an error, so a first start is an
    // ordinary case.
    EXPECT_EQ(call("load_remembered_connection"), json({{"ok", nullptr}}));
    EXPECT_EQ(call("remember_connection",
                   {{"apiBaseUrl", "https://cloud.example.com"}, {"token", "t0k"}}),
              json({{"ok", {{"tokenKept", true}, {"tokenProblem", ""}}}}));
    EXPECT_EQ(desktop.token, "t0k");
    ASSERT_TRUE(desktop.settings);
    EXPECT_EQ(desktop.settings->find("t0k"), std::string::npos)
        << "the token stays out of the settings";
    // The second field says that a token went into the keyring. The settings hold that fact and
    // never the token.
    EXPECT_EQ(remembered(), (RememberedConnection{"https://cloud.example.com", true}));
    EXPECT_EQ(call("load_remembered_connection"),
              json({{"ok",
                     {{"apiBaseUrl", "https://cloud.example.com"},
                      {"token", "t0k"},
                      {"tokenProblem", ""}}}}));
}

TEST_F(DesktopCommandsTest, WithoutASecretStoreOnlyTheApiBaseIsKeptAndTheNextStartAsksForTheToken)
{
    // A missing keyring does not fail the command: the address is still saved, and the reply gives
    // the reason the token was not kept.
    desktop.secret_failure = no_service;
    EXPECT_EQ(
        call("remember_connection", {{"apiBaseUrl", "http://localhost:4100"}, {"token", "t0k"}}),
        json({{"ok",
               {{"tokenKept", false},
                {"tokenProblem",
                 "没有可用的系统密钥环（The name org.freedesktop.secrets was "
                 "not provided by any .service files）"}}}}));
    // The false and true together record that a token was given but could not be stored, which
    // differs from a connection that never had one.
    EXPECT_EQ(remembered(), (RememberedConnection{"http://localhost:4100", false, true}));
    // The connection had a token, so the next start does not go without one: it asks the store,
    // whose answer says why the token cannot be had.
    EXPECT_EQ(call("load_remembered_connection"),
              json({{"ok",
                     {{"apiBaseUrl", "http://localhost:4100"},
                      {"token", ""},
                      {"tokenProblem",
                       "没有可用的系统密钥环（The name org.freedesktop.secrets was "
                       "not provided by any .service files），无法取回记住的令牌，"
                       "请输入令牌后启动"}}}}));
    // A store that answers now holds nothing of this connection; a token it holds is an old one.
    desktop.secret_failure.reset();
    // An empty keyring and one with a leftover token must give the same reply. Handing out "old"
    // would pair this address with a token from some earlier connection.
    for (const std::optional<std::string>& old_token :
         {std::optional<std::string>(), std::optional<std::string>("old")}) {
        SCOPED_TRACE(old_token.value_or("nothing kept"));
        desktop.token = old_token;
        EXPECT_EQ(
            call("load_remembered_connection"),
            json({{"ok",
                   {{"apiBaseUrl", "http://localhost:4100"},
                    {"token", ""},
                    {"tokenProblem", "记住连接时令牌没能存入系统密钥环，请输入令牌后启动"}}}}));
    }
    // Remembered without a token, nothing is asked for: the cloud may want none.
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://localhost:4100"}}),
              json({{"ok", {{"tokenKept", false}, {"tokenProblem", ""}}}}));
    // Emptied here so that the check below sees only what the load itself asks of the keyring.
    desktop.secret_calls.clear();
    EXPECT_EQ(
        call("load_remembered_connection"),
        json({{"ok",
               {{"apiBaseUrl", "http://localhost:4100"}, {"token", ""}, {"tokenProblem", ""}}}}));
    EXPECT_TRUE(desktop.secret_calls.empty());
}

TEST_F(DesktopCommandsTest, AKeptTokenThatCannotBeReadBackIsAProblemNotAnError)
{
    // The rows below all rest on a token that really was stored, so the test stops here if it was
    // not.
    ASSERT_EQ(call("remember_connection",
                   {{"apiBaseUrl", "http://a"}, {"token", "t0k"}})["ok"]["tokenKept"],
              true);
    // Rows share one desktop and run in order. The one that removes the token comes last, since
    // nothing puts it back. A problem with an empty detail is worded without the brackets.
    const struct {
        const char* name;
        std::optional<SecretProblem> failure;
        bool token_gone;
        const char* problem;
    } cases[] = {
        {"store answers", std::nullopt, false, ""},
        {"no secret service", no_service, false,
         "没有可用的系统密钥环（The name org.freedesktop.secrets was not provided by any .service "
         "files），无法取回记住的令牌，请输入令牌后启动"},
        {"unlock prompt dismissed", locked, false,
         "系统密钥环已锁定且没有解锁（/org/freedesktop/secrets/collection/login/"
         "1），无法取回记住的令牌，"
         "请输入令牌后启动"},
        {"the service fails otherwise", SecretProblem{SecretFault::failed, ""}, false,
         "系统密钥环出错，无法取回记住的令牌，请输入令牌后启动"},
        {"item removed by hand", std::nullopt, true,
         "系统密钥环中没有找到记住的令牌，请输入令牌后启动"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Set in each row, so a row without a failure also clears the one left by the row before.
        desktop.secret_failure = row.failure;
        if (row.token_gone) {
            desktop.token.reset();
        }
        const json reply = call("load_remembered_connection")["ok"];
        EXPECT_EQ(reply["apiBaseUrl"], "http://a");
        // The address comes back in each case, but the token is empty whenever a problem is
        // reported.
        EXPECT_EQ(reply["token"], row.failure || row.token_gone ? "" : "t0k");
        EXPECT_EQ(reply["tokenProblem"], row.problem);
    }
}

TEST_F(DesktopCommandsTest, ALockedKeyringKeepsNoTokenAndSaysSo)
{
    // A locked keyring is handled like an absent one: the command succeeds, the address is saved,
    // and only the wording of the problem differs.
    desktop.secret_failure = locked;
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}}),
              json({{"ok",
                     {{"tokenKept", false},
                      {"tokenProblem",
                       "系统密钥环已锁定且没有解锁（/org/freedesktop/secrets/"
                       "collection/login/1）"}}}}));
    EXPECT_EQ(remembered(), (RememberedConnection{"http://a", false, true}));
    EXPECT_FALSE(desktop.token);
}

TEST_F(DesktopCommandsTest, AKeyringThatWaitsHoldsOnlyItsOwnCalls)
{
    // Remembered before the keyring starts to wait, so that this call completes and leaves a token
    // to load.
    call("remember_connection", {{"apiBaseUrl", "https://cloud.example.com"}, {"token", "t0k"}});
    desktop.keyring_waits = true;
    const Reply loaded = start("load_remembered_connection");
    EXPECT_TRUE(loaded->is_null()) << "no answer before the keyring's";
    // The other commands answer meanwhile.
    EXPECT_EQ(call("set_start_at_login", {{"enabled", true}}), json({{"ok", true}}));
    EXPECT_EQ(call("set_daemon_running", {{"running", false}}), json({{"ok", nullptr}}));

    // Only now does the lookup get its answer, and the reply started earlier fills in through the
    // shared pointer.
    desktop.answer_secret_calls();
    EXPECT_EQ(*loaded,
              json({{"ok",
                     {{"apiBaseUrl", "https://cloud.example.com"},
                      {"token", "t0k"},
                      {"tokenProblem", ""}}}}));
}

TEST_F(DesktopCommandsTest, SecretCallsReachTheKeyringOneAtATimeInTheOrderTheyCame)
{
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "old"}});
    desktop.keyring_waits = true;
    // Drops the "store old" of the setup, leaving only the two calls under test.
    desktop.secret_calls.clear();
    // Unticked and ticked again at once: the forget's clear must not remove the token kept
    // after it.
    const Reply forgotten = start("forget_connection");
    const Reply kept = start("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "new"}});
    // The store is queued behind the clear and has not reached the keyring. Had both gone out
    // together, their answers could come in either order and the new token might be the one
    // removed.
    EXPECT_EQ(desktop.secret_calls, std::vector<std::string>{"clear"});
    // Answering the clear lets the store through, but its own answer is held for the next round.
    // That is why the forget is settled here while the remember is still null.
    desktop.answer_secret_calls();
    EXPECT_EQ(desktop.secret_calls, (std::vector<std::string>{"clear", "store new"}));
    EXPECT_EQ(*forgotten, json({{"ok", nullptr}}));
    EXPECT_TRUE(kept->is_null());
    desktop.answer_secret_calls();
    EXPECT_EQ(*kept, json({{"ok", {{"tokenKept", true}, {"tokenProblem", ""}}}}));
    EXPECT_EQ(desktop.token, "new");
    // The settings must end up matching the keyring: the connection is there and its token counts
    // as kept, although a forget ran just before.
    EXPECT_EQ(remembered(), (RememberedConnection{"http://a", true}));
}

TEST_F(DesktopCommandsTest, AnEmptyTokenClearsAnEarlierOne)
{
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "old"}});
    // Leaving out the token means the connection has none now. The old one must go, or it would
    // stay in the keyring with nothing pointing to it.
    EXPECT_EQ(call("remember_connection", {{"apiBaseUrl", "http://a"}}),
              json({{"ok", {{"tokenKept", false}, {"tokenProblem", ""}}}}));
    EXPECT_FALSE(desktop.token);
    EXPECT_EQ(call("load_remembered_connection")["ok"]["token"], "");
}

TEST_F(DesktopCommandsTest, SettingsThatCannotBeWrittenKeepNoTokenEither)
{
    // Unlike a keyring problem, a settings failure fails the whole command, and its text is passed
    // on unchanged.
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
    // The settings say a token was kept and the keyring refuses to remove it, so the user has to
    // hear that it may still be there.
    desktop.secret_failure = locked;
    EXPECT_EQ(call("forget_connection"),
              json({{"error",
                     "无法从密钥环删除令牌: 系统密钥环已锁定且没有解锁（/org/freedesktop/"
                     "secrets/collection/login/1）"}}));
    // The keyring is still locked, yet a second forget succeeds, so the error is told once and
    // does not block later calls.
    EXPECT_EQ(call("forget_connection"), json({{"ok", nullptr}}));
}

TEST_F(DesktopCommandsTest, ArgumentsAreTakenLeniently)
{
    // Only a real JSON true counts as true; the text "true", the number 1 and a missing value all
    // count as false. An address or title that is missing or not text is an error, while a body
    // that is not text just becomes empty.
    const struct {
        const char* name;
        const char* command;
        json payload;
        json reply;
    } cases[] = {
        {"no api base",
         "remember_connection",
         {{"token", "t"}},
         {{"error", "apiBaseUrl 不能为空"}}},
        {"api base not text",
         "remember_connection",
         {{"apiBaseUrl", 7}},
         {{"error", "apiBaseUrl 不能为空"}}},
        {"payload not an object",
         "remember_connection",
         "http://a",
         {{"error", "apiBaseUrl 不能为空"}}},
        {"enabled as text", "set_start_at_login", {{"enabled", "true"}}, {{"ok", false}}},
        {"enabled", "set_start_at_login", {{"enabled", true}}, {{"ok", true}}},
        {"enabled missing", "set_start_at_login", nullptr, {{"ok", false}}},
        {"notice without title",
         "show_desktop_notification",
         {{"body", "b"}},
         {{"error", "通知标题不能为空"}}},
        {"notice",
         "show_desktop_notification",
         {{"tag", "douyin"}, {"title", "t"}, {"body", 3}},
         {{"ok", nullptr}}},
        {"running as number", "set_daemon_running", {{"running", 1}}, {{"ok", nullptr}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(call(row.command, row.payload), row.reply);
    }
    // One notice from two rows: the call without a title was rejected before it reached the
    // desktop.
    ASSERT_EQ(desktop.notices.size(), 1u);
    EXPECT_EQ(desktop.notices[0].tag, "douyin");
    EXPECT_EQ(desktop.notices[0].body, "");
    // The number 1 was taken as false and still passed on, so the desktop hears of a stopped
    // daemon.
    EXPECT_EQ(desktop.running, std::vector<bool>{false});
    // The first row brought a token but no address, and a rejected call must not leave its token
    // in the keyring.
    EXPECT_FALSE(desktop.token);
}

TEST_F(DesktopCommandsTest, OnlyAStartByHandIsToldAsOne)
{
    // A start counts as made by hand only when running and byHand are both a real true. A stop
    // never counts, even with byHand set.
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
        // Assigning in place gives each row clean records without building a new handler, because
        // the services point at this same object.
        desktop = FakeDesktop{};
        EXPECT_EQ(call("set_daemon_running", row.payload), json({{"ok", nullptr}}));
        EXPECT_EQ(desktop.running, std::vector<bool>{row.running});
        EXPECT_EQ(desktop.started_by_hand, row.by_hand);
    }
}

TEST_F(DesktopCommandsTest, StartAtLoginAnswersTheStateAfterTheChange)
{
    // Both commands answer with the state itself, so the page can show the setting without a
    // second call after changing it.
    EXPECT_EQ(call("get_start_at_login"), json({{"ok", false}}));
    EXPECT_EQ(call("set_start_at_login", {{"enabled", true}}), json({{"ok", true}}));
    EXPECT_EQ(call("get_start_at_login"), json({{"ok", true}}));
    EXPECT_EQ(call("set_start_at_login", {{"enabled", false}}), json({{"ok", false}}));
    EXPECT_FALSE(desktop.login);
}

TEST_F(DesktopCommandsTest, LogLinesAreKeptLenientlyInTheirOrder)
{
    // Entries that are not text are skipped and the rest keep their order, so "a", 3, null, an
    // object and "b" leave "a" and "b". A payload without a usable list keeps nothing and still
    // succeeds.
    const struct {
        const char* name;
        json payload;
        std::vector<std::string> kept;
    } cases[] = {
        {"lines", {{"lines", {"[t] a", "[t] b"}}}, {"[t] a", "[t] b"}},
        {"entries that are no text", {{"lines", {"a", 3, nullptr, {{"x", 1}}, "b"}}}, {"a", "b"}},
        {"lines not a list", {{"lines", "a"}}, {}},
        {"payload not an object", {"a", "b"}, {}},
        {"nothing", nullptr, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        desktop.kept_lines.clear();
        EXPECT_EQ(call("keep_log_lines", row.payload), json({{"ok", nullptr}}));
        EXPECT_EQ(desktop.kept_lines, row.kept);
    }
    // A log that cannot be written is reported with the store's own text, so a full disk is not
    // hidden from the caller.
    desktop.log_failure = "写入运行日志失败: No space left on device (os error 28)";
    EXPECT_EQ(call("keep_log_lines", {{"lines", {"a"}}}),
              json({{"error", "写入运行日志失败: No space left on device (os error 28)"}}));
}

TEST_F(DesktopCommandsTest, ThePreviousRunsNewestLinesComeOldestFirst)
{
    // Thirty lines are more than the default count of 20, so the test can tell the newest lines
    // from the oldest.
    for (int i = 0; i < 30; ++i) {
        desktop.previous_run.push_back("line " + std::to_string(i));
    }
    const auto reply = call("load_previous_run_log");
    ASSERT_TRUE(reply.contains("ok")) << reply;
    ASSERT_EQ(reply["ok"].size(), 20u);
    EXPECT_EQ(reply["ok"].front(), "line 10");
    EXPECT_EQ(reply["ok"].back(), "line 29");
    // Counts as the bridge reads them from the page's JSON text.
    EXPECT_EQ(call("load_previous_run_log", json::parse(R"({"count":2})")),
              json({{"ok", {"line 28", "line 29"}}}));
    // A count of 100000 is cut to 500, while "3" and -1 are no usable counts and fall back to 20.
    call("load_previous_run_log", json::parse(R"({"count":100000})"));
    call("load_previous_run_log", json::parse(R"({"count":"3"})"));
    call("load_previous_run_log", json::parse(R"({"count":-1})"));
    // One entry for each of the five loads so far, in call order: no count, 2, 100000, "3" and -1.
    EXPECT_EQ(desktop.previous_counts, (std::vector<std::size_t>{20, 2, 500, 20, 20}));
    desktop.log_failure = "读取运行日志失败: Permission denied (os error 13)";
    EXPECT_EQ(call("load_previous_run_log"),
              json({{"error", "读取运行日志失败: Permission denied (os error 13)"}}));
}

// Wherever the token passes through the desktop, the log learns to keep it out.
TEST_F(DesktopCommandsTest, TheTokenIsWithheldFromTheLogWhereverItPassesThrough)
{
    call("remember_connection", {{"apiBaseUrl", "http://a"}});
    EXPECT_EQ(desktop.withheld, std::vector<std::string>{}) << "no token, nothing to withhold";
    // The keyring refuses the token, but it has passed through the desktop all the same and could
    // still turn up in a log line.
    desktop.secret_failure = SecretProblem{SecretFault::absent, "no Secret Service"};
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "not-kept"}});
    EXPECT_EQ(desktop.withheld, std::vector<std::string>{"not-kept"}) << "kept or not";
    desktop.secret_failure.reset();
    call("remember_connection", {{"apiBaseUrl", "http://a"}, {"token", "t0k"}});
    // Cleared so that the entry checked below can only come from the load, which brings the token
    // back into use after a restart.
    desktop.withheld.clear();
    call("load_remembered_connection");
    EXPECT_EQ(desktop.withheld, std::vector<std::string>{"t0k"}) << "the token read back";
}

// The application's own kept log behind the commands: the remembered token never reaches its
// file, and the next run is shown this run's lines.
TEST_F(DesktopCommandsTest, TheKeptLogShowsTheRunBeforeAndNeverHoldsTheToken)
{
    const testing::TempDir state("kept-log");
    const auto folder = state.path() / "journal";
    // Only the log is swapped for the real one. Keyring and settings stay in the fake desktop,
    // which both runs share.
    auto services = desktop.services();
    services.log = kept_log_at(folder);
    const CommandHandler first_run =
        with_desktop_commands(services, testing::know_nothing(passed_on));
    // Comes before the log lines, because the log can only hold back a token it has been told of.
    first_run("remember_connection", json{{"apiBaseUrl", "http://a"}, {"token", "tok-123456"}});
    // Two ways a secret can show up: the remembered token in the middle of a line, and a bearer
    // value that no command ever announced. Both must be gone from the written file, not merely
    // from what is shown later.
    first_run("keep_log_lines",
              json{{"lines", {"[t1] pasted tok-123456", "[t2] Authorization: Bearer zz.9"}}});
    const std::string file = testing::read_file(folder / "log.txt");
    EXPECT_EQ(file.find("tok-123456"), std::string::npos) << file;
    EXPECT_EQ(file.find("zz.9"), std::string::npos) << file;

    // Opening the same folder again stands for the next start of the application, for which the
    // first run's lines are the previous run.
    services.log = kept_log_at(folder);
    const CommandHandler second_run =
        with_desktop_commands(services, testing::know_nothing(passed_on));
    const Outcome previous = second_run("load_previous_run_log", json::object());
    ASSERT_TRUE(std::holds_alternative<Success>(previous));
    // Only the secrets are replaced by asterisks; the text around them and the order of the lines
    // stay the same.
    EXPECT_EQ(json::parse(std::get<Success>(previous).json),
              json({"[t1] pasted ***", "[t2] Authorization: Bearer ***"}));
}

TEST_F(DesktopCommandsTest, ASyncReportReachesTheDesktopWithEachPlatformsOutcome)
{
    // Copies the three fields the test compares into a type with its own equality, so the vectors
    // can be compared whole.
    struct Seen {
        std::string platform;
        bool ok;
        std::string reason;
        bool operator==(const Seen&) const = default;
    };
    // Outcomes come sorted by platform name, as json orders its keys, so bilibili precedes douyin
    // although the payload names it second. An ok that is not a boolean counts as false and a
    // reason that is not text as empty, and an entry that is no object still appears as a failed
    // platform.
    const struct {
        const char* name;
        json payload;
        std::vector<Seen> seen;
    } cases[] = {
        {"a whole sync",
         {{"platforms",
           {{"douyin", {{"ok", true}}}, {"bilibili", {{"ok", false}, {"reason", "Load failed"}}}}}},
         {{"bilibili", false, "Load failed"}, {"douyin", true, ""}}},
        {"outcomes taken leniently",
         {{"platforms",
           {{"douyin", {{"ok", "yes"}}}, {"channels", 7}, {"xiaohongshu", {{"reason", 401}}}}}},
         {{"channels", false, ""}, {"douyin", false, ""}, {"xiaohongshu", false, ""}}},
        {"platforms not an object", {{"platforms", json::array({"douyin"})}}, {}},
        {"no payload", nullptr, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        desktop.reports.clear();
        EXPECT_EQ(call("report_sync", row.payload), json({{"ok", nullptr}}));
        // Exactly one report arrives even when the payload holds nothing usable; its platform list
        // is then empty.
        ASSERT_EQ(desktop.reports.size(), 1u);
        std::vector<Seen> seen;
        for (const PlatformSync& outcome : desktop.reports[0].platforms) {
            seen.push_back({outcome.platform, outcome.ok, outcome.reason});
        }
        EXPECT_EQ(seen, row.seen);
    }
}

TEST_F(DesktopCommandsTest, OtherNamesGoOnUnchanged)
{
    // A recipe command is not one of the desktop's, so it must reach the next handler, and that
    // one here answers NotHandled.
    EXPECT_EQ(call("load_cached_recipe", {{"platform", "douyin"}}), "unhandled");
    ASSERT_EQ(passed_on.size(), 1u);
    EXPECT_EQ(passed_on[0].name, "load_cached_recipe");
    // Name and payload arrive as they were sent, so the next handler cannot tell that the desktop
    // commands looked at the call first.
    EXPECT_EQ(passed_on[0].json, R"({"platform":"douyin"})");
}

} // namespace
} // namespace tavrelle
