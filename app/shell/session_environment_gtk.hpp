#pragma once

namespace tavrelle {

// Keeps GTK's warning that no session bus could be reached off standard error, and passes every
// other message on to GLib's default writer. Without a bus the app loses nothing but its
// hand-over to an instance that is already running, so a warning would alarm for no reason.
// Call it before GTK initialises; later calls do nothing.
void quiet_missing_session_bus();

// Forgets a session-bus address that leads nowhere (session_bus_reachable), as if none had been
// given: the app then finds the login's own bus or runs alone, as without a bus, instead of
// WebKit's sandbox ending the process over a socket folder that is gone. Call it before GTK
// initialises and before any thread starts.
void forget_unreachable_session_bus();

} // namespace tavrelle
