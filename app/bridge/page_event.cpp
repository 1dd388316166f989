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

} // namespace tavrelle
