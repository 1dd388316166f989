#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tavrelle {

// Asks the user where to save the diagnostics, asks the page in `view` for its status and saves
// them there (save_diagnostics); says so in a dialog over `window` when they cannot be saved.
// Returns at once: the file chooser and the page answer later, on the main loop.
void export_diagnostics(GtkWindow* window, WebKitWebView* view);

} // namespace tavrelle
