#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// The settings kept in `file`, its folder made when first written. The GTK shell puts it in
// GLib's user config folder.
SettingsStore settings_file_at(std::filesystem::path file);

// Where the running program lives, for an entry that starts it again.
using ExecutableFinder = std::function<std::expected<std::filesystem::path, std::string>()>;

// Starting at login through the XDG autostart entry `file`: enabled while the file is there;
// enabling writes an entry that starts what `executable` names, disabling removes the file.
LoginStart autostart_entry_at(std::filesystem::path file, ExecutableFinder executable);

} // namespace tavrelle
