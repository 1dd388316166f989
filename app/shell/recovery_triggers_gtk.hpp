#pragma once

#include <webkit/webkit.h>

namespace tavrelle {

// For as long as `view` lives, tells its page when the network comes back (GIO's network
// monitor) and when the machine has woken (logind's PrepareForSleep on the system bus), as
// recovery_triggers.hpp decides. Nothing here blocks the main loop: the network monitor, whose
// making may ask the system bus, is made on a worker thread, and the login manager's proxy
// asynchronously. Without a system bus or logind, waking says nothing.
void watch_recovery_triggers(WebKitWebView* view);

} // namespace tavrelle
