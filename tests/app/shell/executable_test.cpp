// The application executable as a process: with no display to open, it ends at once with one
// line on standard error and status 101, whatever arguments it is given, and leaves no file.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/subprocess.hpp"
#include "tests/support/temp_home.hpp"

namespace tavrelle {
namespace {

class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::set_env("DISPLAY", std::nullopt);
        testing::set_env("WAYLAND_DISPLAY", std::nullopt);
        // As in a desktop session; without it GLib falls back to creating ~/.cache for GTK.
        std::filesystem::create_directory(temp.base() / "runtime");
        testing::set_env("XDG_RUNTIME_DIR", (temp.base() / "runtime").native());
    }

    testing::TempHome temp; // puts the environment back when the test ends
};

TEST_F(ExecutableTest, WithoutADisplayEndsWithStatus101AndOneLine)
{
    const std::array<std::vector<std::string>, 3> argument_lists{{
        {},
        {"--help"},
        {"tavrelle://app/index.html", "--config", "elsewhere.json"},
    }};
    for (const auto& arguments : argument_lists) {
        SCOPED_TRACE(arguments.size());
        const auto result =
            testing::run_process(TAVRELLE_APP_EXECUTABLE, arguments, "", temp.base());
        EXPECT_EQ(result.exit_code, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "error while running Tavrelle Desktop Assistant: cannot open a display\n");
        EXPECT_TRUE(std::filesystem::is_empty(temp.home()));
    }
}

} // namespace
} // namespace tavrelle
