#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/startup/config.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {

// Adds the application's own actions (about, show-window, quit) with their accelerators. `config`
// outlives `application`.
void install_application_actions(GtkApplication* application, const AppConfig& config);

// Adds the window's actions (close, minimize, zoom, full screen, exporting the diagnostics, and
// the editing commands that act on the page's text fields) with their accelerators.
void install_window_actions(GtkApplicationWindow* window, WebKitWebView* view);

// The menu bar: the application menu (About, Quit), File (Close Window), Edit (Undo, Redo,
// Cut, Copy, Paste, Select All), View (Full Screen), Window (Minimize, Zoom) and Help (Export
// Diagnostics..., About),
// labelled in the language of the locale's messages when the catalogues have it.
GObjectPtr<GMenu> build_menu_bar();

} // namespace tavrelle
