#pragma once

#include <optional>
#include <string_view>

namespace tavrelle {

// Whether `uri` lies within `origin` ("scheme://host[:port]"), so that the window may go there.
// The window never leaves the page's origin: a file dropped on it, a link or a script asking
// for another address must not replace the control page.
bool stays_within_origin(std::string_view uri, std::string_view origin);

// What the web view asks about: going somewhere in the window, opening a new window, or taking
// a response that a navigation already brought.
enum class PageRequest { Navigation, NewWindow, Response };

enum class PageVerdict {
    Allow,  // the view goes on as it would by itself
    Ignore, // the request is dropped
};

// The window's policy: the page's origin is the only place it may show, so a dropped file, a link
// or a script asking for anything else is ignored, as is a request without an address and every
// request for a second window. Responses are allowed: only their navigations are judged.
PageVerdict judge_page_request(PageRequest request, std::optional<std::string_view> uri,
                               std::string_view origin);

// The scheme of an origin or URI: what comes before "://" ("tavrelle" for "tavrelle://app").
std::string_view scheme_of(std::string_view origin);

} // namespace tavrelle
