#pragma once

#include <webkit/webkit.h>

#include "app/calls/command_handler.hpp"
#include "app/startup/config.hpp"

namespace tavrelle {

// Gives the page of `config` its bridge on `manager`: injects the bridge script into the top
// frame of the page's origin and hands every call posted on the bridge channel to `handler`,
// one at a time on the main thread. Each call is answered when its command answers: at once,
// or later for one that waits on the desktop (the keyring), with the calls after it answered
// meanwhile.
void install_bridge(WebKitUserContentManager* manager, const AppConfig& config,
                    CommandHandler handler);

} // namespace tavrelle
