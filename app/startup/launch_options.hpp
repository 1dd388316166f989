#pragma once

#include <span>
#include <string_view>

namespace tavrelle {

// How this run of the application was asked to start.
struct LaunchOptions {
    // background_option (app/names/names.hpp), as the autostart entry starts it at login: the
    // window stays hidden while a tray icon can stand for the application, and opens as on any
    // start where none can.
    bool background = false;
};

// The options among the command line's `arguments` (the program's name not included). An
// argument that names no option is ignored, as it always was.
LaunchOptions read_launch_options(std::span<const std::string_view> arguments);

// Whether the main window shows when the application starts, once it is known whether the
// desktop hosts its tray icon.
bool shows_window_at_start(const LaunchOptions& options, bool tray_icon_hosted);

// Whether a launch that finds the application already running in the session brings its window
// up. A start at login that finds it running leaves it as it is.
bool raises_running_instance(const LaunchOptions& options);

} // namespace tavrelle
