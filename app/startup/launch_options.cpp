#include "app/startup/launch_options.hpp"

#include <algorithm>

#include "app/names/names.hpp"

namespace tavrelle {

LaunchOptions read_launch_options(std::span<const std::string_view> arguments)
{
    return {.background = std::ranges::find(arguments, background_option) != arguments.end()};
}

bool shows_window_at_start(const LaunchOptions& options, bool tray_icon_hosted)
{
    // Hidden with nothing on the screen to bring it back, the application would look not started.
    return !options.background || !tray_icon_hosted;
}

bool raises_running_instance(const LaunchOptions& options)
{
    return !options.background;
}

} // namespace tavrelle
