#pragma once

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// Sends `notice` through the running GApplication to the session's notification service. It
// has no action of its own, so activating it activates the application, which presents the
// main window. Without a running application there is no one to send it.
void send_desktop_notice(const DesktopNotice& notice);

} // namespace tavrelle
