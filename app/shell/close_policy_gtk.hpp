#pragma once

#include <gtk/gtk.h>

namespace tavrelle {

// Records whether the page's daemon runs, for the main window's close to decide on.
void set_daemon_running(GApplication* application, bool running);

// Closing `window` (its close button, Ctrl+W, the window manager) while the daemon runs hides
// it instead and says so in a notification: the daemon keeps syncing, launching the app again
// shows the window, and Quit ends everything. With the daemon stopped the window closes and
// the application ends as before.
void keep_syncing_when_closed(GtkWindow* window);

} // namespace tavrelle
