/*
 * Checks both overloads of route_call: one returns a RoutedCall at once, the other hands it to a
 * callback and so can wait for a handler that answers with a Deferred. A RoutedCall pairs the
 * reply with a route: `refused` for a shell command, `unknown` for a name the handler does not
 * know, `command` for the rest, failed ones included. Immediate fakes log their calls in `seen`,
 * while DeferringHandler keeps a call open until the test settles it.
 */
#include "app/calls/acl.hpp"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/calls/fake_handlers.hpp"

namespace tavrelle {
namespace {

class AclTest : public ::testing::Test {
protected:
    std::vector<testing::SeenCall> seen;
};

TEST_F(AclTest, RefusesEveryShellCommandWithoutReachingTheHandler)
{
    // Without this check an empty list would pass the loop unexamined.
    ASSERT_FALSE(shell_commands().empty());
    for (const std::string_view name : shell_commands()) {
        SCOPED_TRACE(name);
        const RoutedCall call =
            route_call(testing::succeed_with_payload(seen), name, nlohmann::json{});
        EXPECT_EQ(call.route, CallRoute::refused);
        ASSERT_FALSE(call.reply.has_value());
        EXPECT_EQ(call.reply.error(), "Command " + std::string(name) + " not allowed by ACL");
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(AclTest, ShellCommandsCoverEveryGroupOfTheShell)
{
    std::set<std::string> groups;
    for (const std::string_view name : shell_commands()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(name.starts_with("plugin:"));
        // The bar ends the group name: in `plugin:tray|new` it is at 11, so substr(7, 4) below
        // gives `tray`. A name without a bar stops the test here, before npos enters the
        // subtraction.
        const std::size_t bar = name.find('|');
        ASSERT_NE(bar, std::string_view::npos);
        groups.emplace(name.substr(7, bar - 7));
    }
    EXPECT_EQ(groups,
              (std::set<std::string>{"app", "event", "image", "menu", "path", "resources", "tray",
                                     "webview", "window"}));
}

TEST_F(AclTest, EveryOtherNameGoesToTheHandlerUnchanged)
{
    struct Case {
        std::string_view name;
        CommandHandler handler;
        CallReply reply;
        CallRoute route;
    };
    // `save_cached_recipe` fails and still has the route `command`, so the route tells whether the
    // name was known, not whether the call succeeded. The trailing space in one near miss is kept
    // in its error text, hence the two spaces there.
    const std::array<Case, 8> cases{{
        {"check_system_idle", testing::succeed_with_payload(seen), R"({"k":1})",
         CallRoute::command},
        {"save_cached_recipe", testing::fail_with_name(seen),
         std::unexpected("failed: save_cached_recipe"), CallRoute::command},
        {"no_such_command", testing::know_nothing(seen),
         std::unexpected("Command no_such_command not found"), CallRoute::unknown},
        // Near misses of shell commands are not shell commands.
        {"Plugin:window|close", testing::know_nothing(seen),
         std::unexpected("Command Plugin:window|close not found"), CallRoute::unknown},
        {"plugin:window|close ", testing::know_nothing(seen),
         std::unexpected("Command plugin:window|close  not found"), CallRoute::unknown},
        {"plugin:window|teleport", testing::know_nothing(seen),
         std::unexpected("Command plugin:window|teleport not found"), CallRoute::unknown},
        {"", testing::know_nothing(seen), std::unexpected("Command  not found"),
         CallRoute::unknown},
        {std::string_view("a\0b", 3), testing::know_nothing(seen),
         std::unexpected(std::string("Command a\0b not found", 21)), CallRoute::unknown},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that the size check below counts this row's call alone.
        seen.clear();
        EXPECT_EQ(route_call(row.handler, row.name, nlohmann::json{{"k", 1}}),
                  (RoutedCall{row.reply, row.route}));
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].name, row.name);
        EXPECT_EQ(seen[0].json, R"({"k":1})");
    }
}

TEST_F(AclTest, ReachesTheRealDispatch)
{
    const RoutedCall idle = route_call(dispatch, "check_system_idle", nlohmann::json::object());
    EXPECT_EQ(idle.route, CallRoute::command);
    ASSERT_TRUE(idle.reply.has_value()) << idle.reply.error();
    const auto value = nlohmann::json::parse(*idle.reply);
    EXPECT_EQ(value.at("thresholdSeconds"), 900);
    EXPECT_EQ(
        route_call(dispatch, "Check_system_idle", nlohmann::json{}),
        (RoutedCall{std::unexpected("Command Check_system_idle not found"), CallRoute::unknown}));
    // The real dispatch is given here, yet the reply is the ACL text, so the refusal comes before
    // it.
    EXPECT_EQ(route_call(dispatch, "plugin:app|version", nlohmann::json{}),
              (RoutedCall{std::unexpected("Command plugin:app|version not allowed by ACL"),
                          CallRoute::refused}));
}

// A handler whose every command answers later, when the test gives `waiting` its answer.
struct DeferringHandler {
    // Filled when a Deferred is started, not when the handler is asked, so an empty list means no
    // deferred work began.
    std::vector<std::string> started;
    // Holds one callback only: starting another command replaces it, so a test must settle the
    // first call before starting the second.
    std::function<void(Settled)> waiting;

    CommandHandler handler()
    {
        return [this](std::string_view name, Payload) -> Outcome {
            // The name is copied into a string because the start may run after the handler has
            // returned, when the view's text may be gone.
            return Deferred{[this, name = std::string(name)](std::function<void(Settled)> answer) {
                started.push_back(name);
                waiting = std::move(answer);
            }};
        };
    }
};

TEST_F(AclTest, ACallerThatCanWaitGetsEveryReplyOnTheSameRoad)
{
    // The callback writes to a local by reference, so this helper suits only calls that settle
    // before route_call returns. An unanswered call would give an empty optional, which equals no
    // RoutedCall.
    const auto routed = [](CommandHandler handler, std::string_view name) {
        std::optional<RoutedCall> reply;
        route_call(std::move(handler), name, nlohmann::json{{"k", 1}},
                   [&reply](RoutedCall call) { reply = std::move(call); });
        return reply;
    };
    // Answered before route_call returns, as the caller that cannot wait gets them.
    for (const std::string_view name : {"check_system_idle", "nope", "plugin:window|close"}) {
        SCOPED_TRACE(name);
        const CommandHandler handler =
            name == "nope" ? testing::know_nothing(seen) : testing::succeed_with_payload(seen);
        // One name for each route, with the two overloads compared directly, so they cannot drift
        // apart in reply or route.
        EXPECT_EQ(routed(handler, name), route_call(handler, name, nlohmann::json{{"k", 1}}));
    }

    DeferringHandler deferring;
    std::vector<RoutedCall> replies;
    const auto note = [&replies](RoutedCall call) { replies.push_back(std::move(call)); };
    route_call(deferring.handler(), "load_remembered_connection", nlohmann::json{}, note);
    EXPECT_EQ(deferring.started, std::vector<std::string>{"load_remembered_connection"});
    EXPECT_TRUE(replies.empty());
    deferring.waiting(Success{R"({"token":""})"});
    route_call(deferring.handler(), "forget_connection", nlohmann::json{}, note);
    // Still 1: the second command has started but is not settled, and its reply arrives only with
    // the Failure below.
    EXPECT_EQ(replies.size(), 1U);
    deferring.waiting(Failure{"无法从密钥环删除令牌: 系统密钥环已锁定且没有解锁"});
    EXPECT_EQ(replies,
              (std::vector<RoutedCall>{
                  {R"({"token":""})", CallRoute::command},
                  {std::unexpected("无法从密钥环删除令牌: 系统密钥环已锁定且没有解锁"),
                   CallRoute::command}}));

    // A shell command is refused on this road too, before any handler could defer it.
    deferring.started.clear();
    EXPECT_EQ(routed(deferring.handler(), "plugin:tray|new"),
              (RoutedCall{std::unexpected("Command plugin:tray|new not allowed by ACL"),
                          CallRoute::refused}));
    EXPECT_TRUE(deferring.started.empty());
}

TEST_F(AclTest, ACallerThatCannotWaitDoesNotStartACommandThatAnswersLater)
{
    DeferringHandler deferring;
    // The handler is asked and returns a Deferred, but its start is not run: with no way to
    // deliver a later answer, the command's effects would happen unseen. The route stays `command`
    // because the name was known.
    EXPECT_EQ(route_call(deferring.handler(), "forget_connection", nlohmann::json{}),
              (RoutedCall{std::unexpected("Command forget_connection cannot answer at once"),
                          CallRoute::command}));
    EXPECT_TRUE(deferring.started.empty());
}

} // namespace
} // namespace tavrelle
