#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "app/calls/command_handler.hpp"
#include "app/startup/config.hpp"

namespace tavrelle {

inline constexpr std::size_t config_thread_stack_bytes = std::size_t{8} << 20U;
inline constexpr int startup_failure_status = 101;
// A session the application cannot run in (see check_session): the user's setup to mend, not a
// fault of the program, so the status any command gives for input it refuses.
inline constexpr int unusable_session_status = 1;

using ConfigBuilder = std::function<std::expected<AppConfig, std::string>()>;

// Why the application cannot run in the session it was started in, or nothing.
using SessionCheck = std::function<std::expected<void, std::string>()>;

// Opens the main window and runs the event loop until the application quits. Returns the event
// loop's exit status, or the reason the application could not be started.
using ShellRunner =
    std::function<std::expected<int, std::string>(const AppConfig& config, CommandHandler handler)>;

// Runs `build` on a thread named "config" with a stack of `stack_bytes` and waits for it. The
// error is the whole line to report: that the thread could not be created, or that building
// the configuration failed.
std::expected<AppConfig, std::string> build_config_on_thread(std::size_t stack_bytes,
                                                             ConfigBuilder build);

struct StartupSteps {
    std::size_t config_stack_bytes = config_thread_stack_bytes;
    ConfigBuilder build_config;
    SessionCheck check_session;
    CommandHandler handler;
    ShellRunner run_shell;
};

// The startup sequence: build the configuration, check the session, then run the shell with the
// configuration and the command handler. A failure is written to `errors` as one line and gives
// startup_failure_status, or unusable_session_status when the session check fails; otherwise
// the result is the event loop's exit status.
int start_application(const StartupSteps& steps, std::ostream& errors);

// The application's entry: start_application with the compiled-in configuration and the options
// among `arguments` (the command line without the program's name), the command dispatch and the
// platform's shell, reporting to standard error.
int run(std::span<const std::string_view> arguments);

} // namespace tavrelle
