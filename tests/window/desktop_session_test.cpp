// The application executable in a desktop session, as the desktop sees it: one instance per
// session bus, a window whose X11 class is the application id, and a window icon from the icon
// theme when one is installed. Run under a virtual display and a private session bus (see
// CMakeLists.txt); the X server is read directly, as a window manager or dock would
// (desktop_session.hpp).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "app/startup/config.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/desktop_session.hpp"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;

// The id that the desktop entry, the icon and the window's class must share.
const std::string
    application_id(build_app_config(PageSource::Embedded).value().identity.bundle_identifier);
// Generous: a loaded machine may take long to start WebKit; each wait ends as soon as it can.
constexpr auto window_timeout = 90s;

// The processes running the application executable, other than zombies.
std::vector<pid_t> processes_of_executable()
{
    std::vector<pid_t> found;
    const std::filesystem::path executable = std::filesystem::canonical(TAVRELLE_APP_EXECUTABLE);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().native();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && target == executable) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x_server.connected()) << "no X display";
        ASSERT_TRUE(display_is_clear());
        // Icons come from our own data directories only, so what the theme holds is the test's.
        std::filesystem::create_directories(share());
        testing::set_env("XDG_DATA_DIRS", share().native() + ":/usr/share");
        testing::set_env("XDG_DATA_HOME", (temp.base() / "data").native());
        testing::set_env("XDG_RUNTIME_DIR", std::nullopt);
    }

    // Whether the windows of applications ended earlier have gone, which the X server does
    // only once it has seen their connections close.
    bool display_is_clear() const
    {
        return x_server.wait_until([&] { return x_server.viewable_windows().empty(); }, 10s);
    }

    std::filesystem::path share() const { return temp.base() / "share"; }
    std::filesystem::path err(const char* name) const { return temp.base() / name; }

    // The mapped windows once there are `count` of them, or what there is when `app` ends or
    // the time is up.
    std::vector<testing::XWindow> wait_for_windows(std::size_t count,
                                                   testing::AppProcess& app) const
    {
        std::vector<testing::XWindow> windows;
        x_server.wait_until(
            [&] {
                windows = x_server.viewable_windows();
                return windows.size() >= count || !app.running();
            },
            window_timeout, &app);
        return windows;
    }

    testing::TempHome temp;
    const testing::XServer& x_server = testing::shared_x_server();
};

TEST_F(DesktopSessionTest, ASecondLaunchRaisesTheRunningWindowAndEndsWithStatusZero)
{
    testing::AppProcess first(err("first.err"));
    const std::vector<testing::XWindow> windows = wait_for_windows(1, first);
    ASSERT_EQ(windows.size(), 1U) << first.errors();
    const testing::XWindow window = windows.front();
    x_server.watch_focus(window);
    // The app focuses its window once it is mapped, which a loaded machine may do only after the
    // window shows: the focus is taken away only once the app has given it.
    ASSERT_TRUE(x_server.wait_until([&] { return x_server.has_focus(window); }, 10s))
        << "the first window never took the focus";
    x_server.focus_nothing();
    ASSERT_FALSE(x_server.has_focus(window));

    testing::AppProcess second(err("second.err"));
    const auto status = second.wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the second launch is still running";
    EXPECT_EQ(*status, 0) << second.errors();

    EXPECT_TRUE(first.running());
    EXPECT_TRUE(x_server.wait_until([&] { return x_server.has_focus(window); }, 10s))
        << "the running window was not raised";
    EXPECT_EQ(x_server.viewable_windows(), std::vector<testing::XWindow>{window});
    EXPECT_EQ(processes_of_executable(), std::vector<pid_t>{first.pid()});
    EXPECT_EQ(second.errors(), "");
}

TEST_F(DesktopSessionTest, WithoutASessionBusEachLaunchRunsItsOwnWindow)
{
    // An address where no bus listens: GLib must not find or start one.
    testing::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.base() / "no-bus").native());
    testing::AppProcess first(err("first.err"));
    ASSERT_EQ(wait_for_windows(1, first).size(), 1U) << first.errors();
    testing::AppProcess second(err("second.err"));
    EXPECT_EQ(wait_for_windows(2, second).size(), 2U) << second.errors();
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    for (testing::AppProcess* app : {&first, &second}) {
        EXPECT_EQ(app->errors().find("GLib-GIO"), std::string::npos) << app->errors();
        EXPECT_EQ(app->errors().find("CRITICAL"), std::string::npos) << app->errors();
        EXPECT_EQ(app->errors().find("session bus"), std::string::npos) << app->errors();
    }
}

TEST_F(DesktopSessionTest, AStaleSessionRunsTheWindowOrEndsWithOneLineAndStatusOne)
{
    const std::string home_file = (temp.base() / "home-file").native();
    testing::write_file(home_file, "");
    struct Case {
        const char* setting;
        std::string bus_address;
        std::string home;
        std::optional<int> status; // nullopt: the window runs
        std::string errors;        // what standard error holds, when the app ends
    };
    const std::vector<Case> cases{
        {"a bus address whose folder is gone", "unix:path=" + (temp.base() / "gone/bus").native(),
         temp.home().native(), std::nullopt, ""},
        {"HOME names a file", "", home_file, 1,
         "error while running Tavrelle Desktop Assistant: HOME (" + home_file +
             ") is not a folder\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.setting);
        ASSERT_TRUE(display_is_clear());
        testing::set_env("DBUS_SESSION_BUS_ADDRESS",
                         row.bus_address.empty() ? std::optional<std::string>() : row.bus_address);
        testing::set_env("HOME", row.home);
        // As a desktop session has it: WebKit then proxies the accessibility bus as well, which
        // is what its sandbox fails on.
        testing::set_env("GTK_A11Y", std::nullopt);
        testing::set_env("NO_AT_BRIDGE", std::nullopt);
        testing::AppProcess app(err("app.err"));
        if (row.status) {
            EXPECT_EQ(app.wait_for_exit(30s), row.status);
            EXPECT_EQ(app.errors(), row.errors);
            continue;
        }
        EXPECT_EQ(wait_for_windows(1, app).size(), 1U) << app.errors();
        EXPECT_TRUE(app.running()) << app.errors();
        for (const char* alarming : {"ERROR", "bwrap", "CRITICAL", "GLib-GIO", "session bus"}) {
            EXPECT_EQ(app.errors().find(alarming), std::string::npos) << app.errors();
        }
    }
}

TEST_F(DesktopSessionTest, TheWindowIsNamedAfterTheApplicationIdAndTakesItsIconFromTheTheme)
{
    struct Case {
        const char* setting;
        bool installed; // the application's icon is in the hicolor theme at 128 x 128
        std::vector<std::pair<long, long>> icon_sizes;
    };
    const std::vector<Case> cases{
        {"not installed: the compiled-in icon", false, {{32, 32}}},
        {"installed: every size the theme has", true, {{32, 32}, {128, 128}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.setting);
        ASSERT_TRUE(display_is_clear());
        const auto apps = share() / "icons/hicolor/128x128/apps";
        std::filesystem::remove_all(share() / "icons");
        if (row.installed) {
            std::filesystem::create_directories(apps);
            std::filesystem::copy_file(TAVRELLE_SOURCE_DIR "/icons/128x128.png",
                                       apps / (application_id + ".png"));
        }
        testing::AppProcess app(err("app.err"));
        const std::vector<testing::XWindow> windows = wait_for_windows(1, app);
        ASSERT_EQ(windows.size(), 1U) << app.errors();
        EXPECT_EQ(x_server.window_class(windows.front()),
                  (testing::WindowClass{application_id, application_id}));
        EXPECT_EQ(x_server.icon_sizes(windows.front()), row.icon_sizes);
    }
}

} // namespace
} // namespace tavrelle
