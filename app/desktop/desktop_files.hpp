#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// Where the application keeps its files under the user's config folder (XDG_CONFIG_HOME): the
// settings in a folder named for the application id, the autostart entry where XDG autostart
// looks for it. Users' existing files are found there, so these never move.
struct DesktopFileLocations {
    std::filesystem::path settings;
    std::filesystem::path autostart_entry;
};
DesktopFileLocations desktop_file_locations(const std::filesystem::path& config_dir);

// The program that runs now, for an entry that starts it again; the error is a whole text.
std::expected<std::filesystem::path, std::string> running_executable();

// The settings kept in `file`, its folder made when first written. The file is the user's
// alone (0600, in a folder made 0700), and settings that another user could have changed are
// refused rather than read. The GTK shell puts it in GLib's user config folder.
SettingsStore settings_file_at(std::filesystem::path file);

// Where the running program lives, for an entry that starts it again (running_executable, or a
// test's fake).
using ExecutableFinder = std::function<std::expected<std::filesystem::path, std::string>()>;

// Starting at login through the XDG autostart entry `file`: enabled while the file is there;
// enabling writes an entry that starts what `executable` names (0600, in a folder made 0700),
// disabling removes the file.
LoginStart autostart_entry_at(std::filesystem::path file, ExecutableFinder executable);

// The page's log kept in the journal in `folder` (journal_folder() of the state folder), one
// journal for every copy of the services made from this, so that a run has one previous run.
KeptLog kept_log_at(std::filesystem::path folder);

} // namespace tavrelle
