#pragma once

#include <gtk/gtk.h>

#include "app/desktop/desktop_services.hpp"
#include "app/health/sync_health.hpp"

namespace tavrelle {

// The sync's health of `application`, made on first use and kept for as long as the application
// runs: a page loaded again finds it as the one before left it.
SyncHealth& application_health(GApplication* application);

// Records whether the page's daemon runs, and shows it in the tray.
void set_daemon_running(GApplication* application, bool running);

// Takes the page's report of a sync: sends the notice the health calls for, if any, and shows
// the new state in the tray.
void take_sync_report(GApplication* application, const SyncReport& report);

// Closing `window` (its close button, Ctrl+W, the window manager) while the daemon runs hides
// it instead (the sync's health decides, see SyncHealth::window_closed): the daemon keeps
// syncing, the tray icon or launching the app again shows the window, and Quit ends everything.
// The first time in a run a notification says so. With the daemon stopped the window closes and
// the application ends as before.
void keep_syncing_when_closed(GtkWindow* window);

} // namespace tavrelle
