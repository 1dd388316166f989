// The application executable in a desktop session, as the desktop sees it: one instance per
// session bus, a window whose X11 class is the application id, and a window icon from the icon
// theme when one is installed. Run under a virtual display and a private session bus (see
// CMakeLists.txt); the X server is read directly, as a window manager or dock would.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/startup/config.hpp"
#include "tests/support/subprocess.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The id that the desktop entry, the icon and the window's class must share.
const std::string
    application_id(build_app_config(PageSource::Embedded).value().identity.bundle_identifier);
// Generous: a loaded machine may take long to start WebKit; each wait ends as soon as it can.
constexpr auto window_timeout = 90s;

// Waits until `done` holds: checked at once and again each time one of `fds` has something to
// read, never on a timer; false once `timeout` has passed. `take_in(fd)` reads what came and says
// whether to go on watching `fd`: a descriptor that stays readable, a process's pidfd once it has
// ended, is watched only until it first speaks.
bool wait_for_events(const std::function<bool()>& done, const std::vector<int>& fds,
                     std::chrono::milliseconds timeout, const std::function<bool(int)>& take_in)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<pollfd> watched;
    for (const int fd : fds) {
        watched.push_back({fd, POLLIN, 0});
    }
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            return done();
        }
        for (pollfd& entry : watched) {
            if (entry.revents != 0 && !take_in(entry.fd)) {
                entry.fd = -1;
            }
        }
    }
    return true;
}

// One run of the application executable in the current environment, its standard error kept
// in a file. Ended with SIGTERM when it is still running at the end of the test.
class AppProcess {
public:
    explicit AppProcess(const std::filesystem::path& err)
        : err_(err)
        , process_(testing::start_process(TAVRELLE_APP_EXECUTABLE, err))
        , exit_fd_(static_cast<int>(::syscall(SYS_pidfd_open, process_.pid(), 0)))
    {
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;
    ~AppProcess()
    {
        if (running()) {
            process_.signal(SIGTERM);
            if (!wait_for_exit(10s)) {
                process_.signal(SIGKILL);
                (void)process_.wait();
            }
        }
        if (exit_fd_ >= 0) {
            ::close(exit_fd_);
        }
    }

    pid_t pid() const { return process_.pid(); }
    bool running() { return !process_.poll(); }
    // The exit status once the process has ended (-1 for a signal), or nullopt after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout)
    {
        wait_for_events([this] { return process_.poll().has_value(); }, {exit_fd_}, timeout,
                        [](int) { return false; });
        const auto end = process_.poll();
        return end ? std::optional<int>(end->exit_code) : std::nullopt;
    }
    // Readable once the process has ended.
    int exit_fd() const { return exit_fd_; }
    std::string errors() const { return testing::read_file(err_); }

private:
    std::filesystem::path err_;
    testing::ChildProcess process_;
    int exit_fd_ = -1;
};

struct WindowClass {
    std::string name;
    std::string klass;
    friend bool operator==(const WindowClass&, const WindowClass&) = default;
    friend void PrintTo(const WindowClass& value, std::ostream* out)
    {
        *out << '"' << value.name << "\", \"" << value.klass << '"';
    }
};

// A connection to the X server the application draws on.
class XServer {
public:
    XServer()
        : display_(XOpenDisplay(nullptr))
    {
        // A window can go between listing it and asking about it; Xlib's default handler
        // would end the test for that. Such a window simply no longer counts.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (display_ != nullptr) {
            // Top-level windows mapped, unmapped or gone: what the waits below wake on.
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
            XSync(display_, False);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool connected() const { return display_ != nullptr; }

    // The mapped top-level windows. On the test's own display only the application maps any.
    std::vector<Window> viewable_windows() const
    {
        std::vector<Window> found;
        for (const Window window : top_levels()) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found.push_back(window);
            }
        }
        return found;
    }

    WindowClass window_class(Window window) const
    {
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint) == 0) {
            return {};
        }
        WindowClass result{hint.res_name, hint.res_class};
        XFree(hint.res_name);
        XFree(hint.res_class);
        return result;
    }

    // The width and height of each image in the window's _NET_WM_ICON, smallest first.
    std::vector<std::pair<long, long>> icon_sizes(Window window) const
    {
        const std::vector<long> data = cardinals(window, "_NET_WM_ICON");
        std::vector<std::pair<long, long>> sizes;
        for (std::size_t at = 0; at + 2 <= data.size();) {
            const long width = data[at];
            const long height = data[at + 1];
            sizes.emplace_back(width, height);
            at += 2 + static_cast<std::size_t>(width * height);
        }
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    }

    // Waits until `done` holds: checked at once and again on each event about the top-level
    // windows or the focus of a window from watch_focus(), and when `app` ends; false after
    // `timeout`.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    const AppProcess* app = nullptr) const
    {
        const int connection = ConnectionNumber(display_);
        std::vector<int> fds{connection};
        if (app != nullptr) {
            fds.push_back(app->exit_fd());
        }
        // Events read along with the answers `done` asked for wait in Xlib's queue, where poll
        // cannot see them: `done` is asked again until none came in while it looked.
        const auto held = [&] {
            for (;;) {
                if (done()) {
                    return true;
                }
                if (XQLength(display_) == 0) {
                    return false;
                }
                discard_queued_events();
            }
        };
        return wait_for_events(held, fds, timeout, [&](int fd) {
            if (fd != connection) {
                return false;
            }
            XEventsQueued(display_, QueuedAfterReading);
            discard_queued_events();
            return true;
        });
    }

    // Lets the X server tell wait_until when `window` gains or loses the keyboard focus.
    void watch_focus(Window window) const
    {
        XSelectInput(display_, window, FocusChangeMask);
        XSync(display_, False);
    }

    // Takes the keyboard focus away from every window, as clicking elsewhere would.
    void focus_nothing() const
    {
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

    bool has_focus(Window window) const
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        for (Window at = focus; at != None && at != PointerRoot;) {
            if (at == window) {
                return true;
            }
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, at, &root, &parent, &children, &count) == 0) {
                return false;
            }
            XFree(children);
            at = parent == root ? None : parent;
        }
        return false;
    }

private:
    void discard_queued_events() const
    {
        while (XQLength(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    std::vector<Window> top_levels() const
    {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) ==
            0) {
            return {};
        }
        std::vector<Window> windows(children, children + count);
        XFree(children);
        return windows;
    }

    std::vector<long> cardinals(Window window, const char* property) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0,
                               1L << 24, False, XA_CARDINAL, &type, &format, &count, &remaining,
                               &data) != Success ||
            data == nullptr) {
            return {};
        }
        // Format 32 items reach the client as longs, whatever their width on the wire.
        const auto* items = reinterpret_cast<const long*>(data);
        std::vector<long> values(items, items + count);
        XFree(data);
        return format == 32 ? values : std::vector<long>{};
    }

    Display* display_;
};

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
    std::vector<Window> wait_for_windows(std::size_t count, AppProcess& app) const
    {
        std::vector<Window> windows;
        x_server.wait_until(
            [&] {
                windows = x_server.viewable_windows();
                return windows.size() >= count || !app.running();
            },
            window_timeout, &app);
        return windows;
    }

    testing::TempHome temp;
    XServer x_server;
};

TEST_F(DesktopSessionTest, ASecondLaunchRaisesTheRunningWindowAndEndsWithStatusZero)
{
    AppProcess first(err("first.err"));
    const std::vector<Window> windows = wait_for_windows(1, first);
    ASSERT_EQ(windows.size(), 1U) << first.errors();
    const auto window = windows.front();
    x_server.watch_focus(window);
    // The app focuses its window once it is mapped, which a loaded machine may do only after the
    // window shows: the focus is taken away only once the app has given it.
    ASSERT_TRUE(x_server.wait_until([&] { return x_server.has_focus(window); }, 10s))
        << "the first window never took the focus";
    x_server.focus_nothing();
    ASSERT_FALSE(x_server.has_focus(window));

    AppProcess second(err("second.err"));
    const auto status = second.wait_for_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the second launch is still running";
    EXPECT_EQ(*status, 0) << second.errors();

    EXPECT_TRUE(first.running());
    EXPECT_TRUE(x_server.wait_until([&] { return x_server.has_focus(window); }, 10s))
        << "the running window was not raised";
    EXPECT_EQ(x_server.viewable_windows(), std::vector<Window>{window});
    EXPECT_EQ(processes_of_executable(), std::vector<pid_t>{first.pid()});
    EXPECT_EQ(second.errors(), "");
}

TEST_F(DesktopSessionTest, WithoutASessionBusEachLaunchRunsItsOwnWindow)
{
    // An address where no bus listens: GLib must not find or start one.
    testing::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.base() / "no-bus").native());
    AppProcess first(err("first.err"));
    ASSERT_EQ(wait_for_windows(1, first).size(), 1U) << first.errors();
    AppProcess second(err("second.err"));
    EXPECT_EQ(wait_for_windows(2, second).size(), 2U) << second.errors();
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    for (AppProcess* app : {&first, &second}) {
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
        {"a bus address whose folder is gone",
         "unix:path=" + (temp.base() / "gone/bus").native(),
         temp.home().native(), std::nullopt, ""},
        {"HOME names a file", "", home_file, 1,
         "error while running Tavrelle Desktop Assistant: HOME (" + home_file +
             ") is not a folder\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.setting);
        ASSERT_TRUE(display_is_clear());
        testing::set_env("DBUS_SESSION_BUS_ADDRESS", row.bus_address.empty()
                                                         ? std::optional<std::string>()
                                                         : row.bus_address);
        testing::set_env("HOME", row.home);
        // As a desktop session has it: WebKit then proxies the accessibility bus as well, which
        // is what its sandbox fails on.
        testing::set_env("GTK_A11Y", std::nullopt);
        testing::set_env("NO_AT_BRIDGE", std::nullopt);
        AppProcess app(err("app.err"));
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
        AppProcess app(err("app.err"));
        const std::vector<Window> windows = wait_for_windows(1, app);
        ASSERT_EQ(windows.size(), 1U) << app.errors();
        EXPECT_EQ(x_server.window_class(windows.front()),
                  (WindowClass{application_id, application_id}));
        EXPECT_EQ(x_server.icon_sizes(windows.front()), row.icon_sizes);
    }
}

} // namespace
} // namespace tavrelle
