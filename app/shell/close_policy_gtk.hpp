#pragma once

#include <gtk/gtk.h>

namespace tavrelle {

// Closing `window` (its close button, Ctrl+W, the window manager) while the daemon runs hides
// it instead (the sync's health decides, see SyncHealth::window_closed): the daemon keeps
// syncing, the tray icon or launching the app again shows the window, and Quit ends everything.
// The first time in a run a notification says so. With the daemon stopped the window closes and
// the application ends as before.
void keep_syncing_when_closed(GtkWindow* window);

} // namespace tavrelle
