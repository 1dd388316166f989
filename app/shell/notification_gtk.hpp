#pragma once

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// Sends `notice` to the session's notification service (org.freedesktop.Notifications) for the
// running application, under its display name and icon (the compiled-in icon's pixels as well,
// where the desktop's icon theme does not have it), with a default action: clicking the notice
// brings the main window up (the application's "show-window" action). A later notice with the
// same tag replaces the one before it. Without a running application, a session bus or a
// notification service, nothing is shown.
//
// GNotification would not do: GLib's freedesktop backend sends an empty application name and
// icon, which servers such as dunst then show as the application id and no icon.
void send_desktop_notice(const DesktopNotice& notice);

} // namespace tavrelle
