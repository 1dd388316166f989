#pragma once

#include <gio/gio.h>

#include "app/supervision/restart_cap.hpp"

namespace tavrelle {

// The application's one RestartCap, on the steady clock, kept on the application object: the
// window's restart of its page and the desktop command of a start by hand reach the same one.
RestartCap& page_restart_cap(GApplication* application);

// Tells the application's RestartCap that the user started the daemon; nothing without one.
void page_started_by_hand(GApplication* application);

} // namespace tavrelle
