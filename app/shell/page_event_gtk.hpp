#pragma once

#include <webkit/webkit.h>

#include "app/bridge/page_event.hpp"

namespace tavrelle {

// Hands `command` to the page in `view` (see page_event_script), without waiting for it: the
// page answers by what it does, which it reports as ever.
void send_page_command(WebKitWebView* view, PageCommand command);

} // namespace tavrelle
