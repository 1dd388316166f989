#include "app/bridge/page_event.hpp"

#include "app/names/names.hpp"

namespace tavrelle {

std::string_view page_command_name(PageCommand command)
{
    switch (command) {
    case PageCommand::SyncNow:
        return page_command_sync;
    case PageCommand::StartDaemon:
        return page_command_start;
    case PageCommand::StopDaemon:
        return page_command_stop;
    }
    return {};
}

std::string page_event_script(PageCommand command)
{
    // The names are fixed words of lower-case letters and a hyphen: quoted as they are, they
    // need no escaping.
    return "window.dispatchEvent(new CustomEvent('" + std::string(page_command_event) +
        "', {detail: {command: '" + std::string(page_command_name(command)) + "'}}));";
}

} // namespace tavrelle
