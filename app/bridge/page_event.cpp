#include "app/bridge/page_event.hpp"

#include "app/names/names.hpp"

namespace tavrelle {
namespace {

// `text` as a single-quoted script string: quotes, backslashes and control characters escaped,
// everything else (UTF-8 included) as it is, so that no text can end the string early.
std::string quoted(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string result = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        } else {
            result += c;
        }
    }
    result += '\'';
    return result;
}

} // namespace

std::string page_event_script(std::string_view command)
{
    return "window.dispatchEvent(new CustomEvent(" + quoted(page_command_event) +
        ", {detail: {command: " + quoted(command) + "}}));";
}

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
    return page_event_script(page_command_name(command));
}

} // namespace tavrelle
