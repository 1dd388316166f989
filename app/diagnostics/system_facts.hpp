#pragma once

#include <string>
#include <string_view>

namespace tavrelle {

// What support asks first: which system and desktop the application runs on. A fact that cannot
// be found is empty.
struct SystemFacts {
    std::string os;           // os-release's PRETTY_NAME, "Debian GNU/Linux 12 (bookworm)"
    std::string kernel;       // name, release and machine: "Linux 6.1.0-18-amd64 x86_64"
    std::string desktop;      // XDG_CURRENT_DESKTOP, "GNOME"
    std::string session_type; // XDG_SESSION_TYPE, "wayland"
};

// The value of PRETTY_NAME in the text of an os-release file, its quotes and the shell escapes
// inside them undone; empty when the text has none.
std::string os_release_pretty_name(std::string_view os_release);

// The facts of the running system: /etc/os-release (else /usr/lib/os-release, as the
// os-release rules ask), uname and the session's environment.
SystemFacts this_system();

} // namespace tavrelle
