/*
 * Collects the facts about the system that the diagnostics show. this_system takes the system's
 * name from an os-release file, the kernel from uname and the rest from environment variables.
 * Each fact is found on its own, so one that fails is left empty without affecting the others.
 * os_release_pretty_name works on text alone and touches no file.
 */
#include "app/diagnostics/system_facts.hpp"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <sys/utsname.h>

#include "base/read_whole.hpp"

namespace tavrelle {
namespace {

constexpr std::size_t max_os_release_bytes = 64 * 1024;

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    // A std::string must not be made from a null pointer, so an unset variable becomes an empty
    // text, the same as one set to nothing.
    return value == nullptr ? std::string() : std::string(value);
}

std::string kernel_text()
{
    struct utsname names {};
    if (::uname(&names) != 0) {
        return {};
    }
    std::string text = names.sysname;
    text += ' ';
    text += names.release;
    text += ' ';
    text += names.machine;
    return text;
}

// A value as the os-release rules write it: in double or single quotes, or bare; inside double
// quotes a backslash keeps the next character.
std::string unquoted(std::string_view value)
{
    // The length check stops a lone quote from counting as its own closing partner. A value whose
    // ends do not match is returned as it stands, quotes included.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
        return std::string(value);
    }
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Inside double quotes, A \"B\" becomes A "B". A backslash at the very end has nothing to
        // keep and stays in the text.
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    return text;
}

} // namespace

std::string os_release_pretty_name(std::string_view os_release)
{
    constexpr std::string_view key = "PRETTY_NAME=";
    std::string found;
    while (!os_release.empty()) {
        const auto end = os_release.find('\n');
        std::string_view line = os_release.substr(0, end);
        // A last line without a newline takes all that remains; end + 1 would wrap to 0 there and
        // the loop would not end.
        os_release.remove_prefix(end == std::string_view::npos ? os_release.size() : end + 1);
        // Trimmed before the quotes are looked at, since a trailing carriage return would hide the
        // closing quote.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (line.starts_with(key)) {
            found = unquoted(line.substr(key.size())); // the last assignment counts, as in a shell
        }
    }
    return found;
}

SystemFacts this_system()
{
    std::string os;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        auto text = read_file_if_present(file, max_os_release_bytes);
        // The first file that can be read settles it: if it has no PRETTY_NAME, the second is not
        // tried and the name stays empty.
        if (text && *text) {
            os = os_release_pretty_name(**text);
            break;
        }
    }
    return {
        .os = std::move(os),
        .kernel = kernel_text(),
        .desktop = environment_value("XDG_CURRENT_DESKTOP"),
        .session_type = environment_value("XDG_SESSION_TYPE"),
    };
}

} // namespace tavrelle
