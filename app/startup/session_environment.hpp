#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelle {

// Whether a session-bus address (the value of DBUS_SESSION_BUS_ADDRESS) can lead to a bus. An
// address whose every entry is a unix socket path where no socket is (a terminal that outlived
// its login, `su` keeping the environment) leads nowhere, and worse: WebKit's sandbox binds the
// socket's folder for its bus proxy and ends the process when that folder is missing. Other
// transports (abstract sockets, TCP, launchd) cannot be judged without connecting and count as
// reachable; GLib finds out soon enough.
bool session_bus_reachable(std::string_view address);

// Why the session cannot run with `home` (the value of HOME, nullopt when unset) as the home
// directory, or nothing. A HOME that names something other than a folder is refused: WebKit's
// sandbox binds folders under it and ends the process when it cannot. A HOME that does not
// exist yet is fine; the commands create what they need under it.
std::expected<void, std::string> check_home_directory(const std::optional<std::string>& home);

} // namespace tavrelle
