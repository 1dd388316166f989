#pragma once

// The application executable in a desktop session, seen from outside as a desktop sees it: the
// process, and the X server it draws on, read directly as a window manager or dock would. For
// tests that start the executable under a virtual display and a private session bus.
//
//   AppProcess app(temp / "app.err", {"--background"});
//   XServer x;
//   x.wait_until([&] { return !x.viewable_windows().empty(); }, 90s, &app);

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "tests/support/child_process.hpp"

// Xlib's display, named here without its header, whose macros (None, Bool, Status) would
// rename what the files after it declare.
struct _XDisplay;

namespace tavrelle::testing {

// Xlib's Window: an X resource id.
using XWindow = unsigned long;

// Waits until `done` holds: checked at once and again each time one of `fds` has something to
// read, never on a timer; false once `timeout` has passed. `take_in(fd)` reads what came and says
// whether to go on watching `fd`: a descriptor that stays readable, a process's pidfd once it has
// ended, is watched only until it first speaks.
bool wait_for_events(const std::function<bool()>& done, const std::vector<int>& fds,
                     std::chrono::milliseconds timeout, const std::function<bool(int)>& take_in);

// One run of the application executable with `arguments` in the current environment, its
// standard error kept in a file. Ended with SIGTERM when it is still running at the end of the
// test.
class AppProcess {
public:
    explicit AppProcess(const std::filesystem::path& err, std::vector<std::string> arguments = {});
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;
    ~AppProcess();

    pid_t pid() const { return process_.pid(); }
    bool running() { return !process_.poll(); }
    // The exit status once the process has ended (-1 for a signal), or nullopt after `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    // Readable once the process has ended.
    int exit_fd() const { return exit_fd_; }
    std::string errors() const;

private:
    std::filesystem::path err_;
    ChildProcess process_;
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
    XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();
    bool connected() const { return display_ != nullptr; }

    // The mapped top-level windows that a window manager manages and a dock lists: not the
    // override-redirect ones that place themselves, as a notification server's popups. On the
    // test's own display only the application maps such windows.
    std::vector<XWindow> viewable_windows() const;
    WindowClass window_class(XWindow window) const;
    // The width and height of each image in the window's _NET_WM_ICON, smallest first.
    std::vector<std::pair<long, long>> icon_sizes(XWindow window) const;

    // Waits until `done` holds: checked at once and again on each event about the top-level
    // windows or the focus of a window from watch_focus(), and when `app` ends; false after
    // `timeout`.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    const AppProcess* app = nullptr) const;

    // Lets the X server tell wait_until when `window` gains or loses the keyboard focus.
    void watch_focus(XWindow window) const;
    // Takes the keyboard focus away from every window, as clicking elsewhere would.
    void focus_nothing() const;
    bool has_focus(XWindow window) const;

private:
    void discard_queued_events() const;
    std::vector<XWindow> top_levels() const;
    std::vector<long> cardinals(XWindow window, const char* property) const;

    _XDisplay* display_;
};

// The one connection that every test of a process shares: a virtual X server resets once its
// last client has gone, and a test that connected while it did found no display.
const XServer& shared_x_server();

} // namespace tavrelle::testing
