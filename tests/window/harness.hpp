#pragma once

// A window test harness: the real shell, in this process, on the real embedded page.
//
//   auto window = WindowHarness::open().value();    // real config, page, menus and bridge
//   window->eval("return document.title");           // -> "\"澜岫 Tavrelle 桌面助手\""
//   window->eval("return await window.__TAVRELLE_BRIDGE__.invoke('nope')");
//                                                    // -> error "Command nope not found"
//   window->reload();
//   window->screenshot("after-reload");              // PNG under the artifact directory
//
// Every call runs the GTK main loop on the calling thread until its answer is there (or the
// timeout passes), so the page, WebKit and the bridge make progress only inside these calls.
// Open one harness per process (GTK is initialised once); WindowTest shares one window among
// all tests of an executable and gives each test a freshly loaded page. Run window tests under
// a display, e.g. `xvfb-run -a`.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/calls/command_handler.hpp"
#include "app/startup/config.hpp"
#include "app/desktop/desktop_commands.hpp"
#include "app/desktop/desktop_services.hpp"
#include "app/calls/dispatch.hpp"
#include "app/shell/glib_ptr.hpp"
#include "app/shell/notification_gtk.hpp"

namespace tavrelle::testing {

struct WindowOptions {
    // Where calls from the page go; the application's own commands, desktop ones included, as
    // run() installs them, unless a test needs to see or shape the calls itself.
    CommandHandler handler = with_desktop_commands(desktop_services(), dispatch);
    // Where the window's own notices go (see open_main_window), unless a test records them.
    std::function<void(const DesktopNotice&)> notify = send_desktop_notice;
    // How long open(), eval(), reload(), load() and screenshot() wait. After one of them has
    // waited in vain the window counts as stalled and the others fail at once, so that a stuck
    // page costs one timeout and a test executable reports well within CTest's 120 s.
    std::chrono::milliseconds timeout{20'000};
};

class WindowHarness {
public:
    // Builds the application's configuration (embedded page), creates the application, opens
    // the main window and waits until its page has loaded.
    static std::expected<std::unique_ptr<WindowHarness>, std::string>
    open(WindowOptions options = {});

    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;
    ~WindowHarness();

    // Runs `body` as the body of an async function in the page's main world and waits for it
    // to settle: its value as JSON text ("undefined" for undefined), or as the error the text
    // of the exception or rejection (a rejected string comes back as that string).
    std::expected<std::string, std::string> eval(std::string_view body);
    // As eval, with the value parsed (undefined becomes null).
    std::expected<nlohmann::json, std::string> eval_json(std::string_view body);
    // Waits in the page until `condition`, the body of a function returning whether what the
    // test waits for holds, returns true: checked at once and again on every change to the
    // document, an input's value or the selection. False when it still does not hold after
    // `timeout`; an error when the page does not answer.
    std::expected<bool, std::string> wait_in_page(std::string_view condition,
                                                  std::chrono::milliseconds timeout);

    // Reloads the page, or loads `uri` in the window, and waits until loading has finished.
    std::expected<void, std::string> reload();
    std::expected<void, std::string> load(std::string_view uri);

    // Saves what the page shows as `name`.png in the artifact directory ($TAVRELLE_ARTIFACTS,
    // else the working directory) and returns its path and pixel size.
    struct Screenshot {
        std::filesystem::path path;
        int width;
        int height;
    };
    std::expected<Screenshot, std::string> screenshot(std::string_view name);

    // A navigation that the view asked the shell about (a load, a link, a script setting
    // location, a request for a new window), and whether the shell let it through.
    struct Navigation {
        std::string uri;
        bool let_through = false;
    };
    // Every navigation asked about since open(), in the order the view asked.
    const std::vector<Navigation>& navigations() const { return navigations_; }
    // The name of every call from the page that the handler has answered since open(), in the
    // order it answered them.
    const std::vector<std::string>& answered_calls() const { return answered_calls_; }

    // Runs the main loop until `done` holds or `timeout` passes; returns `done()`. `done` is
    // checked again each time the loop has dispatched an event and at the deadline, never on a
    // timer: what it waits for must reach this loop as an event (a signal of the view or the
    // window, WebKit's answer to a call, a file monitor from watch_file(), a wake-up from
    // another thread). A condition that runs the loop itself (eval) would swallow the very
    // events it waits for: wait for page state with wait_in_page() instead.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // The path the page's module NAME.js is stored under ("/assets/NAME-" and a digest), by
    // which a script of the page imports the very module instance the page runs; empty if none.
    std::string stored_module_path(std::string_view name) const;

    GtkApplication* application() const { return application_.get(); }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    const AppConfig& config() const { return config_; }

private:
    WindowHarness(AppConfig config, WindowOptions options);
    std::expected<void, std::string> wait_for_load(unsigned loads_before);
    // eval, waiting up to `timeout` for the answer.
    std::expected<std::string, std::string> eval_within(std::string_view body,
                                                        std::chrono::milliseconds timeout);
    // Fails once an earlier call has timed out: the page is not answering, and waiting again
    // would only add timeouts.
    std::expected<void, std::string> answering() const;
    // Waits for `done` up to the timeout; on timeout, records `what` as why the window stalled.
    std::expected<void, std::string> await(const std::function<bool()>& done, std::string_view what,
                                           std::chrono::milliseconds timeout);
    // Record navigations: the first runs before the shell decides on one, the second only when
    // the shell has left it to WebKit's default, which lets it through.
    static gboolean note_navigation(GSignalInvocationHint*, guint, const GValue* params,
                                    gpointer self);
    static gboolean note_let_through(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType type, gpointer self);

    AppConfig config_;
    WindowOptions options_;
    GObjectPtr<GtkApplication> application_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    unsigned finished_loads_ = 0;
    std::string load_error_;
    std::vector<Navigation> navigations_;
    std::vector<std::string> answered_calls_;
    gulong navigation_hook_ = 0;
    std::string stalled_; // what timed out, once something has
};

// Wakes WindowHarness::wait_until whenever `path` is created, changed or removed, for as long as
// the monitor lives: for files that another process writes.
GObjectPtr<GFileMonitor> watch_file(const std::filesystem::path& path);

// A fixture whose tests share one window, opened by the first test of the executable. Each
// test starts on the start page loaded afresh, whatever the test before it left behind.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    static WindowHarness& window() { return *shared_; }
    // Whether the shared window is open: a suite that waits on its start page checks first.
    static bool window_open() { return shared_ != nullptr; }
    // What invoke(name, <payload expression>) settles to, as the page sees it:
    // {"resolved": value} or {"rejected": reason, "type": typeof reason}.
    static nlohmann::json settle(std::string_view name, std::string_view payload);
    // For executables that need a handler other than the dispatch: set before the first test.
    static WindowOptions& options();

private:
    static WindowHarness* shared_;
    static std::string open_error_;
};

} // namespace tavrelle::testing
