/*
 * Runs the application as a child process and observes its windows through an X connection of the
 * test's own. Waiting is common to both: wait_for_events sleeps in poll on file descriptors and
 * asks a condition again after each wake-up, with the process's exit descriptor and the X
 * connection as sources. X events serve only as wake-ups; their content is thrown away and the
 * state is asked of the server afresh. A new condition on windows therefore needs an event
 * selected for it, or it is noticed only at the next unrelated wake-up or at the timeout.
 */
#include "tests/window/desktop_session.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/subprocess.hpp"
#include "tests/support/test_files.hpp"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavrelle::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_for_events(const std::function<bool()>& done, const std::vector<int>& fds,
                     std::chrono::milliseconds timeout, const std::function<bool(int)>& take_in)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<pollfd> watched;
    for (const int fd : fds) {
        watched.push_back({fd, POLLIN, 0});
    }
    // The condition is asked before the clock is read, so it is tried once even with a timeout of
    // zero, and once more after the last sleep.
    while (!done()) {
        // Rounded up, so a remainder of 0.4 ms sleeps for 1 ms and does not end the wait before
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            return done();
        }
        for (pollfd& entry : watched) {
            // False from take_in means that the descriptor is finished. Poll ignores negative
            // entries, so a descriptor that stays readable for good does not turn the loop into a
            // busy one.
            if (entry.revents != 0 && !take_in(entry.fd)) {
                entry.fd = -1;
            }
        }
    }
    return true;
}

AppProcess::AppProcess(const std::filesystem::path& err, std::vector<std::string> arguments)
    : err_(err)
    , process_(start_process(TAVRELLE_APP_EXECUTABLE, err, std::move(arguments)))
    , exit_fd_(static_cast<int>(::syscall(SYS_pidfd_open, process_.pid(), 0)))
{
}

AppProcess::~AppProcess()
{
    // Asks politely first and gives the application ten seconds to leave; only then is it killed,
    // and waited for so that it does not remain as a zombie.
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

std::optional<int> AppProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    // The exit descriptor stays readable once the process has ended, so it is dropped after its
    // first wake-up. The result is taken from the poll below and not from the wait, so a process
    // that ends right at the deadline still gives its code.
    wait_for_events([this] { return process_.poll().has_value(); }, {exit_fd_}, timeout,
                    [](int) { return false; });
    const auto end = process_.poll();
    return end ? std::optional<int>(end->exit_code) : std::nullopt;
}

std::string AppProcess::errors() const
{
    return read_file(err_);
}

XServer::XServer()
    : display_(XOpenDisplay(nullptr))
{
    // A window can go between listing it and asking about it; Xlib's default handler would end
    // the test for that. Such a window simply no longer counts.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (display_ != nullptr) {
        // Top-level windows mapped, unmapped or gone: what the waits below wake on.
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        // Waits until the server has processed the selection, so changes made by other clients
        // from here on are reported.
        XSync(display_, False);
    }
}

XServer::~XServer()
{
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

const XServer& shared_x_server()
{
    // Opened at the first use and shared by all later callers until the process exits.
    static const XServer server;
    return server;
}

std::vector<XWindow> XServer::viewable_windows() const
{
    std::vector<XWindow> found;
    for (const XWindow window : top_levels()) {
        XWindowAttributes attributes{};
        // A window that has gone gives zero and is skipped. Override-redirect windows, such as
        // menus and tooltips that bypass the window manager, are left out as well.
        if (XGetWindowAttributes(display_, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && attributes.override_redirect == False) {
            found.push_back(window);
        }
    }
    return found;
}

WindowClass XServer::window_class(XWindow window) const
{
    XClassHint hint{};
    // Zero means that the window has no class hint or is gone; both give empty names.
    if (XGetClassHint(display_, window, &hint) == 0) {
        return {};
    }
    WindowClass result{hint.res_name, hint.res_class};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

std::vector<std::pair<long, long>> XServer::icon_sizes(XWindow window) const
{
    const std::vector<long> data = cardinals(window, "_NET_WM_ICON");
    std::vector<std::pair<long, long>> sizes;
    // The property is a run of icons, each a width, a height and then width * height pixels. A 2
    // by 2 icon at index 0 takes six items, so the next one starts at 6. The sizes are sorted
    // afterwards, so callers need not know the order in which they were stored.
    for (std::size_t at = 0; at + 2 <= data.size();) {
        const long width = data[at];
        const long height = data[at + 1];
        sizes.emplace_back(width, height);
        at += 2 + static_cast<std::size_t>(width * height);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool XServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                         const AppProcess* app) const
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
        // The application has ended. That wakes the wait once so that the condition can take it
        // into account, and the descriptor is then dropped.
        if (fd != connection) {
            return false;
        }
        // Moves what has arrived from the socket into the queue without blocking. If it stayed in
        // the socket, the next poll would return at once.
        XEventsQueued(display_, QueuedAfterReading);
        discard_queued_events();
        return true;
    });
}

void XServer::watch_focus(XWindow window) const
{
    // Lets wait_until wake when the focus enters or leaves this window. The call replaces whatever
    // this connection had selected on the window before.
    XSelectInput(display_, window, FocusChangeMask);
    XSync(display_, False);
}

void XServer::focus_nothing() const
{
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

bool XServer::has_focus(XWindow window) const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // The focus may sit on a window inside the one asked about, so the walk goes up from the focus
    // through its parents. With the focus on a child of the window, the second step matches.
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
        // Stops below the root, so the root itself is not compared.
        at = parent == root ? None : parent;
    }
    return false;
}

void XServer::discard_queued_events() const
{
    // Counts only events already read, so XNextEvent finds one each time and does not block.
    while (XQLength(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

std::vector<XWindow> XServer::top_levels() const
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return {};
    }
    // Copied because the array belongs to Xlib and is freed next. The windows come in stacking
    // order, the lowest first.
    std::vector<XWindow> windows(children, children + count);
    XFree(children);
    return windows;
}

std::vector<long> XServer::cardinals(XWindow window, const char* property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is in units of 32 bits, so up to 64 MiB are read in one request, enough for large
    // icons. A property that is absent gives no data and ends in an empty list.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1L << 24,
                           False, XA_CARDINAL, &type, &format, &count, &remaining,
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

} // namespace tavrelle::testing
