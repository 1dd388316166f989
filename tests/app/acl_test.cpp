/*
 * Checks how route_call sorts a command name before a handler runs: a name listed in
 * shell_commands() is refused with a fixed text, while other names go to the handler, whose
 * outcome becomes the reply. The fake handlers append what they receive to the fixture's `seen`,
 * so a test can tell a refusal from a call that got through. The last test swaps them for the real
 * dispatch.
 */
#include "app/acl.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/fake_handlers.hpp"

namespace tavrelle {
namespace {

class AclTest : public ::testing::Test {
protected:
    std::vector<testing::SeenCall> seen;
};

TEST_F(AclTest, RefusesEveryShellCommandWithoutReachingTheHandler)
{
    // An empty list would let the loop below pass without checking a single name.
    ASSERT_FALSE(shell_commands().empty());
    for (const std::string_view name : shell_commands()) {
        SCOPED_TRACE(name);
        const CallReply reply =
            route_call(testing::succeed_with_payload(seen), name, nlohmann::json{});
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), "Command " + std::string(name) + " not allowed by ACL");
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(AclTest, ShellCommandsCoverEveryGroupOfTheShell)
{
    std::set<std::string> groups;
    for (const std::string_view name : shell_commands()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(name.starts_with("plugin:"));
        const std::size_t bar = name.find('|');
        ASSERT_NE(bar, std::string_view::npos);
        // The 7 skips the prefix `plugin:`. For `plugin:window|close` the bar is at 13, so
        // substr(7, 6) gives `window`.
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
    };
    // The name holding a NUL needs explicit lengths, or it would be cut at the NUL: 3 bytes for
    // the name, and 8 + 3 + 10 = 21 for its error text.
    const std::array<Case, 8> cases{{
        {"check_system_idle", testing::succeed_with_payload(seen), R"({"k":1})"},
        {"save_cached_recipe", testing::fail_with_name(seen),
         std::unexpected("failed: save_cached_recipe")},
        {"no_such_command", testing::know_nothing(seen),
         std::unexpected("Command no_such_command not found")},
        // Near misses of shell commands are not shell commands.
        {"Plugin:window|close", testing::know_nothing(seen),
         std::unexpected("Command Plugin:window|close not found")},
        {"plugin:window|close ", testing::know_nothing(seen),
         std::unexpected("Command plugin:window|close  not found")},
        {"plugin:window|teleport", testing::know_nothing(seen),
         std::unexpected("Command plugin:window|teleport not found")},
        {"", testing::know_nothing(seen), std::unexpected("Command  not found")},
        {std::string_view("a\0b", 3), testing::know_nothing(seen),
         std::unexpected(std::string("Command a\0b not found", 21))},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one `seen`, so it is emptied first; the size check below then proves
        // exactly one call per row.
        seen.clear();
        EXPECT_EQ(route_call(row.handler, row.name, nlohmann::json{{"k", 1}}), row.reply);
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].name, row.name);
        EXPECT_EQ(seen[0].json, R"({"k":1})");
    }
}

TEST_F(AclTest, ReachesTheRealDispatch)
{
    const CallReply idle = route_call(dispatch, "check_system_idle", nlohmann::json::object());
    ASSERT_TRUE(idle.has_value()) << idle.error();
    const auto value = nlohmann::json::parse(*idle);
    EXPECT_EQ(value.at("thresholdSeconds"), 900);
    // Names are matched with their case, so a capital C is enough to miss the command.
    EXPECT_EQ(route_call(dispatch, "Check_system_idle", nlohmann::json{}),
              CallReply(std::unexpected("Command Check_system_idle not found")));
    EXPECT_EQ(route_call(dispatch, "plugin:app|version", nlohmann::json{}),
              CallReply(std::unexpected("Command plugin:app|version not allowed by ACL")));
}

} // namespace
} // namespace tavrelle
