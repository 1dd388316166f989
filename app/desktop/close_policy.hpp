#pragma once

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// What closing the main window does. While the daemon runs, the user closed a window, not the
// work: the window hides and syncing goes on, which a notice says. Otherwise the application ends.
enum class CloseAction {
    end,
    hide,
};

CloseAction close_action(bool daemon_running);

// The notice that says the window is hidden while syncing goes on, and how to get back or stop.
DesktopNotice background_notice();

} // namespace tavrelle
