#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/desktop_services.hpp"

namespace tavrelle {

// The settings kept in `file`, its folder made when first written. The file is the user's
// alone (0600, in a folder made 0700), and settings that another user could have changed are
// refused rather than read. The GTK shell puts it in GLib's user config folder.
SettingsStore settings_file_at(std::filesystem::path file);

// Where the running program lives, for an entry that starts it again.
using ExecutableFinder = std::function<std::expected<std::filesystem::path, std::string>()>;

// Starting at login through the XDG autostart entry `file`: enabled while the file is there;
// enabling writes an entry that starts what `executable` names (0600, in a folder made 0700),
// disabling removes the file.
LoginStart autostart_entry_at(std::filesystem::path file, ExecutableFinder executable);

} // namespace tavrelle
