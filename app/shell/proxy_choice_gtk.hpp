#pragma once

#include <functional>

#include <webkit/webkit.h>

namespace tavrelle {

// Adds the loopback host to no_proxy / NO_PROXY in this process's environment, which the page's
// network process inherits, so that a proxy taken from the environment leaves it out and the
// system's resolver can stay in charge. Call before GLib or WebKit start threads or processes.
void leave_loopback_out_of_environment_proxy();

// Asks the system's proxy resolver about every loopback probe, without blocking the loop, and
// gives `session` the proxies choose_proxy decides on; then calls `ready` on the main loop. The
// answers that have not come within a few seconds count as failed lookups.
void choose_page_proxy(WebKitNetworkSession* session, std::function<void()> ready);

} // namespace tavrelle
