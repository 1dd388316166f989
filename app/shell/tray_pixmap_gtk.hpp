#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app/health/status_item.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {

// The application's compiled-in 32 x 32 icon (the window icon's resource), or null when it
// cannot be read.
GObjectPtr<GdkPixbuf> application_icon_pixbuf();

// The application's icon as the tray takes it: its themed name only when the desktop's own icon
// themes have it, which another process (a panel, a notification server) can find; the
// compiled-in icon, which only this process sees, does not count. Its pixels always.
TrayIcon application_tray_icon();

} // namespace tavrelle
