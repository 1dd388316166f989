#pragma once

#include <expected>
#include <string>

#include "app/calls/command_handler.hpp"
#include "app/startup/config.hpp"

namespace tavrelle {

// The platform's window shell (the GTK one lives in app/shell/). Opens the main window that
// `config` describes and runs the event loop on the calling thread until the application
// quits; page calls that are not the shell's own reach `handler`. Returns the event loop's exit
// status, or why the application could not be started. `config` outlives the call.
std::expected<int, std::string> run_shell(const AppConfig& config, CommandHandler handler);

} // namespace tavrelle
