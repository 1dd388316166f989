#pragma once

#include <optional>
#include <string_view>

namespace tavrelle {

// Which of the system's signals mean that the page should sync at once: a network that comes
// back after it was gone, and the machine waking from sleep. A shell hands these what its toolkit
// reports and the page the command they answer (page_command_* in app/names/names.hpp, sent with
// page_event_script); the page decides for itself whether its daemon runs and a sync may begin.

// Where the system says that it goes to sleep and has woken: logind's manager on the system bus,
// and its signal PrepareForSleep(b), true before sleeping, false after waking.
inline constexpr std::string_view login_manager_bus_name = "org.freedesktop.login1";
inline constexpr std::string_view login_manager_object_path = "/org/freedesktop/login1";
inline constexpr std::string_view login_manager_interface = "org.freedesktop.login1.Manager";
inline constexpr std::string_view prepare_for_sleep_signal = "PrepareForSleep";

// Follows what a network monitor says about the network, which it may repeat on any change of
// the routes.
class NetworkWatch {
public:
    // `available`: whether the system had a network when the shell began to listen.
    explicit NetworkWatch(bool available);

    // The monitor says whether a network is available now: page_command_network_back only when
    // none was available before.
    std::optional<std::string_view> changed(bool available);

private:
    bool available_;
};

// A signal of the login manager, by name, with its first argument when that is a boolean:
// page_command_woke for PrepareForSleep(false); nothing for going to sleep or anything else.
std::optional<std::string_view> login_manager_command(std::string_view signal,
                                                      std::optional<bool> argument);

} // namespace tavrelle
