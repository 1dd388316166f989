#pragma once

#include <webkit/webkit.h>

namespace tavrelle {

// Watches the resident memory of `view`'s web processes by page_memory_watch() (a MemoryWatcher)
// for as long as the view lives, and ends one past its limit; the view's "web-process-terminated"
// then follows as for any other end.
void watch_page_memory(WebKitWebView* view);

// Whether the watch ended `view`'s web process since the last ask.
bool take_memory_end(WebKitWebView* view);

} // namespace tavrelle
