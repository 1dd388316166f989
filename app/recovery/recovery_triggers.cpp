/*
 * Turns system events into page commands. The network side reports only the change from absent to
 * available and keeps the last state for that; the login manager side keeps no state.
 */
#include "app/recovery/recovery_triggers.hpp"

#include "app/names/names.hpp"

namespace tavrelle {

NetworkWatch::NetworkWatch(bool available)
    : available_(available)
{
}

std::optional<std::string_view> NetworkWatch::changed(bool available)
{
    // Compared before the next line overwrites the old state.
    const bool came_back = available && !available_;
    available_ = available;
    if (!came_back) {
        return std::nullopt;
    }
    return page_command_network_back;
}

std::optional<std::string_view> login_manager_command(std::string_view signal,
                                                      std::optional<bool> argument)
{
    // An empty `argument` does not equal optional(false), so a signal without a boolean yields
    // nothing.
    const bool woke = signal == prepare_for_sleep_signal && argument == std::optional(false);
    if (!woke) {
        return std::nullopt;
    }
    return page_command_woke;
}

} // namespace tavrelle
