#pragma once

#include <functional>

#include <gtk/gtk.h>

namespace tavrelle {

// Puts the application's tray icon on the session bus: an org.kde.StatusNotifierItem at
// status_item_path with its dbusmenu at tray_menu_path, registered with the desktop's
// org.kde.StatusNotifierWatcher whenever one is there (again after a panel restart). Its icon,
// tooltip and menu follow the sync's health (refresh_status_item); activating it shows or hides
// the main window, its menu shows the window, syncs, starts or stops the daemon through the page,
// or quits. `first_answer` hears once whether a tray hosts the icon: false at once without a
// session bus, else when the watcher has answered or is found missing. Where no watcher is, as
// on GNOME without its extension, nothing shows and the application behaves as without a tray.
void start_status_item(GtkApplication* application, std::function<void(bool hosted)> first_answer);

// Shows the sync's health of `application` anew in its tray icon, if it has one.
void refresh_status_item(GApplication* application);

// Whether a tray hosts the icon of `application` now.
bool status_item_hosted(GApplication* application);

} // namespace tavrelle
