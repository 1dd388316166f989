#pragma once

#include <expected>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/calls/command_handler.hpp"
#include "app/desktop/desktop_services.hpp"
#include "app/startup/config.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {

// How many instances of the application a user session may run.
enum class Instances {
    // The first to start owns the application id on the session bus; a later one becomes its
    // remote and hands its activation over. Without a session bus every instance runs alone.
    OnePerSession,
    // Every instance runs alone and leaves the id on the bus to others (tests do this).
    Separate,
};

// Initialises GTK and creates the registered application object that owns the main window,
// with the application's actions, accelerators and icon. The window's class (WM_CLASS on X11,
// the app id on Wayland) is the application id, so that desktops match the window to its
// desktop entry and icon. Fails when no display can be opened or the application cannot
// register. `config` outlives the application.
std::expected<GObjectPtr<GtkApplication>, std::string> create_application(const AppConfig& config,
                                                                          Instances instances);

// The main window and its page view; both belong to the application.
struct MainWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

// Whether the main window shows as soon as it opens.
enum class WindowStart {
    Shown,
    Hidden, // it loads its page all the same; show_main_window() brings it up
};

// Where the window raises the notice that its page no longer resumes after restarting too often:
// the desktop's notifications (DesktopServices::notify), or a test's record.
using NoticeSender = std::function<void(const DesktopNotice&)>;

// Opens the main window of `config` in `application` and starts loading its page; calls from
// the page that are not the shell's own go to `handler`. The page is loaded again whenever its
// web process ends by itself, and watched so that it ends before it runs far past its memory
// limit.
MainWindow open_main_window(GtkApplication* application, const AppConfig& config,
                            CommandHandler handler, NoticeSender notify,
                            WindowStart start = WindowStart::Shown);

// The main window of `application` with its page view, or nulls before it opened or after it
// went.
MainWindow main_window_of(GtkApplication* application);

// Brings the main window up, hidden or not, and asks the system to make it active; hides it.
void show_main_window(GtkApplication* application);
void hide_main_window(GtkApplication* application);

} // namespace tavrelle
