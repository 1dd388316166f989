#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tavrelle {

// The file name of the application's entry in a desktop's autostart folder: the application
// id with ".desktop", as the XDG autostart rules match entries by name.
std::string autostart_file_name();

// The text of an XDG autostart entry that starts `executable` at login with the background
// option (the window stays hidden where a tray icon stands for the application), valid for
// desktop-file-validate: the path is quoted and escaped as the Desktop Entry rules ask when it
// holds anything a shell or the entry's field codes would read. The same path is the entry's
// TryExec, so a session skips the entry once the program is gone. Fails for a path that is not
// UTF-8 or holds control characters, which an entry cannot carry.
std::expected<std::string, std::string>
autostart_entry_text(const std::filesystem::path& executable);

} // namespace tavrelle
