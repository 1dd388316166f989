#pragma once

#include <webkit/webkit.h>

#include "app/calls/command_handler.hpp"
#include "app/startup/config.hpp"

namespace tavrelle {

// Gives the page of `config` its bridge on `manager`: injects the bridge script into the top
// frame of the page's origin and answers every call posted on the bridge channel, one at a
// time on the main thread, through `handler`.
void install_bridge(WebKitUserContentManager* manager, const AppConfig& config,
                    CommandHandler handler);

} // namespace tavrelle
