/*
 * Expands placeholders in one pass from left to right, appending to a separate string so that
 * inserted values are not scanned.
 */
#include "app/texts/filled.hpp"

namespace tavrelle {

std::string filled(std::string_view format,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    std::string text;
    for (std::size_t at = 0; at < format.size();) {
        bool replaced = false;
        if (format[at] == '{') {
            for (const auto& [name, value] : values) {
                // The closing brace must follow the name at once: the name "a" does not match
                // "{ab}". The first matching entry wins.
                if (format.substr(at + 1).starts_with(name) &&
                    format.substr(at + 1 + name.size()).starts_with('}')) {
                    text += value;
                    at += name.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            text += format[at];
            ++at;
        }
    }
    return text;
}

} // namespace tavrelle
