/*
 * Gathers the application's parts into StartupSteps and leaves running them to start_application,
 * with std::cerr as its stream.
 */
#include <iostream>

#include "app/config.hpp"
#include "app/desktop_commands.hpp"
#include "app/desktop_services.hpp"
#include "app/dispatch.hpp"
#include "app/shell.hpp"
#include "app/startup.hpp"

namespace tavrelle {

int run()
{
    const StartupSteps steps{
        .config_stack_bytes = config_thread_stack_bytes,
        .build_config = [] { return build_app_config(built_page_source()); },
        .handler = with_desktop_commands(desktop_services(), dispatch),
        .run_shell = run_shell,
    };
    return start_application(steps, std::cerr);
}

} // namespace tavrelle
