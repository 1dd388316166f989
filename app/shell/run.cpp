/*
 * Assembles the steps of a start and hands them to start_application, with std::cerr as the
 * stream. The launch options are read and the command handler is put together here, while the
 * configuration and the session check are callables, run when they are called.
 */
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "app/startup/config.hpp"
#include "app/startup/launch_options.hpp"
#include "app/desktop/desktop_commands.hpp"
#include "app/desktop/desktop_services.hpp"
#include "app/calls/dispatch.hpp"
#include "app/startup/session_environment.hpp"
#include "app/startup/shell.hpp"
#include "app/startup/startup.hpp"

namespace tavrelle {
namespace {

std::optional<std::string> home_variable()
{
    const char* home = std::getenv("HOME");
    // An unset HOME gives nullopt and an empty one an empty string, so check_home_directory can
    // tell them apart.
    return home == nullptr ? std::nullopt : std::optional<std::string>(home);
}

} // namespace

int run(std::span<const std::string_view> arguments)
{
    const LaunchOptions options = read_launch_options(arguments);
    const StartupSteps steps{
        .config_stack_bytes = config_thread_stack_bytes,
        .build_config =
            [options] {
                auto config = build_app_config(built_page_source());
                // A failed build is returned as it came; the options go into a configuration that
                // exists.
                if (config) {
                    config->launch = options;
                }
                return config;
            },
        .check_session = [] { return check_home_directory(home_variable()); },
        .handler = with_desktop_commands(desktop_services(), dispatch),
        .run_shell = run_shell,
    };
    return start_application(steps, std::cerr);
}

} // namespace tavrelle
