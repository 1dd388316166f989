#pragma once

#include <webkit/webkit.h>

#include "app/startup/config.hpp"

namespace tavrelle {

// Serves the page files of `config` from memory under its origin's scheme on `context`, with
// the page policy and a fresh style nonce for every load of the document. The scheme counts as
// secure and may reach http(s) servers that allow it (CORS). `config` outlives `context`.
void register_page_scheme(WebKitWebContext* context, const AppConfig& config);

} // namespace tavrelle
