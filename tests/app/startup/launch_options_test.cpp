// The command line's options: only --background means something, and whether the window shows at
// start then depends on a tray to hold the application.
#include "app/startup/launch_options.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(LaunchOptions, BackgroundIsReadAnywhereAndOtherArgumentsAreIgnored)
{
    const struct {
        std::vector<std::string_view> arguments;
        bool background;
    } cases[] = {
        {{}, false},
        {{"--background"}, true},
        {{"--help", "--background"}, true},
        {{"--background=yes"}, false},
        {{"-b"}, false},
        {{"tavrelle://app/index.html"}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.arguments.size());
        EXPECT_EQ(read_launch_options(row.arguments).background, row.background);
    }
}

TEST(LaunchOptions, InTheBackgroundTheWindowWaitsOnlyWhereATrayHoldsTheApplication)
{
    const LaunchOptions at_login{.background = true};
    const LaunchOptions by_hand{};
    EXPECT_FALSE(shows_window_at_start(at_login, true));
    EXPECT_TRUE(shows_window_at_start(at_login, false)) << "else nothing would show it runs";
    EXPECT_TRUE(shows_window_at_start(by_hand, true));
    EXPECT_TRUE(shows_window_at_start(by_hand, false));
    EXPECT_TRUE(raises_running_instance(by_hand));
    EXPECT_FALSE(raises_running_instance(at_login)) << "a login start leaves a running app be";
}

} // namespace
} // namespace tavrelle
