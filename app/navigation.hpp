#pragma once

#include <string_view>

namespace tavrelle {

// Whether `uri` lies within `origin` ("scheme://host[:port]"), so that the window may go there.
// The window never leaves the page's origin: a file dropped on it, a link or a script asking
// for another address must not replace the control page.
bool stays_within_origin(std::string_view uri, std::string_view origin);

// The scheme of an origin or URI: what comes before "://" ("tavrelle" for "tavrelle://app").
std::string_view scheme_of(std::string_view origin);

} // namespace tavrelle
