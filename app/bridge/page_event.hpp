#pragma once

#include <string>
#include <string_view>

namespace tavrelle {

// A command the desktop's tray hands the page, which runs it as it would a click on its button.
enum class PageCommand {
    SyncNow,     // the sync button
    StartDaemon, // the start button, with what the inputs hold
    StopDaemon,  // the stop button
};

// The command's name in the event's detail (page_command_* in app/names/names.hpp).
std::string_view page_command_name(PageCommand command);

// A script for the page's main world that dispatches one `page_command_event` CustomEvent on its
// window with {command: COMMAND} as the detail, `command` quoted as a script string. It does
// nothing else, so a page that does not listen (still loading, or another page) ignores it.
std::string page_event_script(std::string_view command);
std::string page_event_script(PageCommand command);

} // namespace tavrelle
