#include "app/startup/session_environment.hpp"

#include <filesystem>
#include <optional>
#include <ranges>
#include <system_error>

#include "base/os_error.hpp"

namespace tavrelle {
namespace {

constexpr std::string_view unix_path_prefix = "unix:path=";

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A value of a bus address with its %XX escapes undone; nullopt when an escape is broken.
std::optional<std::string> unescape(std::string_view value)
{
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            text += value[at];
            continue;
        }
        if (at + 2 >= value.size()) {
            return std::nullopt;
        }
        const int high = hex_digit(value[at + 1]);
        const int low = hex_digit(value[at + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return text;
}

// Whether one entry of an address (transport:key=value,...) may lead to a bus.
bool entry_reachable(std::string_view entry)
{
    if (!entry.starts_with(unix_path_prefix)) {
        return true;
    }
    const std::string_view value = entry.substr(unix_path_prefix.size());
    const auto path = unescape(value.substr(0, value.find(',')));
    std::error_code error;
    return path && !path->empty() && std::filesystem::is_socket(*path, error);
}

} // namespace

bool session_bus_reachable(std::string_view address)
{
    for (const auto part : std::views::split(address, ';')) {
        const std::string_view entry(part.begin(), part.end());
        if (entry.empty()) {
            continue;
        }
        if (entry_reachable(entry)) {
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> check_home_directory(const std::optional<std::string>& home)
{
    if (!home || home->empty()) {
        return {};
    }
    // A HOME yet to be made is fine as long as it would be made in a folder (a relative one in
    // the working folder).
    for (std::filesystem::path at(*home); !at.empty(); at = at.parent_path()) {
        std::error_code error;
        const auto type = std::filesystem::status(at, error).type();
        if (type == std::filesystem::file_type::directory) {
            return {};
        }
        if (type != std::filesystem::file_type::not_found) {
            if (error) {
                return std::unexpected("HOME (" + *home +
                                       ") cannot be looked at: " + os_error_text(error.value()));
            }
            return std::unexpected("HOME (" + *home + ") is not a folder");
        }
    }
    return {};
}

} // namespace tavrelle
