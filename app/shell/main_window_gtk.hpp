#pragma once

#include <expected>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/command_handler.hpp"
#include "app/config.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {

// Initialises GTK and creates the registered application object that owns the main window,
// with the application's actions, accelerators and icon. Fails when no display can be opened
// or the application cannot register. `config` outlives the application.
std::expected<GObjectPtr<GtkApplication>, std::string> create_application(const AppConfig& config);

// The main window and its page view; both belong to the application.
struct MainWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

// Opens the main window of `config` in `application` and starts loading its page; calls from
// the page that are not the shell's own go to `handler`.
MainWindow open_main_window(GtkApplication* application, const AppConfig& config,
                            CommandHandler handler);

} // namespace tavrelle
