// How the native side reads the one string in which the bridge script posts a call.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/bridge_script.hpp"
#include "tests/app/bridge/answer_now.hpp"

namespace tavrelle {
namespace {

using namespace std::string_literals;

TEST(BridgeFrame, SplitsKindBodyAndName)
{
    struct Case {
        std::string frame;
        std::string kind;
        std::string body;
        std::string name;
    };
    const std::vector<Case> cases{
        {"json:{\"thresholdSeconds\":60}\ncheck_system_idle", "json", R"({"thresholdSeconds":60})",
         "check_system_idle"},
        {"bytes:AP+A\nsave_cached_recipe", "bytes", "AP+A", "save_cached_recipe"},
        {"bytes:\nx", "bytes", "", "x"},
        {"json:null\n", "json", "null", ""},
        // The body's own colons are the body's; everything after the first line break, line
        // breaks, colons and NUL included, is the name.
        {"json:{\"a:b\":\"c\"}\nplugin:window|close", "json", R"({"a:b":"c"})",
         "plugin:window|close"},
        {"json:1\nline\nbreak: and\0NUL"s, "json", "1", "line\nbreak: and\0NUL"s},
        {"json:\"账号\"\n命令", "json", "\"账号\"", "命令"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.frame);
        const BridgeMessage message = read_bridge_frame(row.frame);
        EXPECT_EQ(message.kind, row.kind);
        EXPECT_EQ(message.body, row.body);
        EXPECT_EQ(message.name, row.name);
    }
}

TEST(BridgeFrame, AStringOfAnotherFormHasNoKindAndIsTurnedAway)
{
    const std::vector<std::string_view> frames{"", "just text", "json:null", "no colon\njson:1",
                                               "\n:"};
    for (const auto frame : frames) {
        SCOPED_TRACE(frame);
        const BridgeMessage message = read_bridge_frame(frame);
        EXPECT_EQ(message.kind, "");
        EXPECT_EQ(message.name, "");
        EXPECT_EQ(message.body, "");
        EXPECT_EQ(
            testing::answer_now(
                message, [](std::string_view, Payload) -> Outcome { return Success{"null"}; }),
            R"({"error":"the call carries a payload of unknown kind \"\""})");
    }
}

} // namespace
} // namespace tavrelle
