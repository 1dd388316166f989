#pragma once

#include <string>
#include <string_view>

namespace tavrelle {

// A script for the page's main world that dispatches one `page_command_event` CustomEvent on its
// window with {command: COMMAND} as the detail, `command` quoted as a script string. It does
// nothing else, so a page that does not listen (still loading, or another page) ignores it.
std::string page_event_script(std::string_view command);

} // namespace tavrelle
