#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrelle {

// Makes `file` hold exactly `text`, readable and writable by the user alone (0600 whatever the
// umask; an existing file the user chose to replace is set to that before it is written). The
// error is the system's reason, which the shell shows under a heading of its own.
std::expected<void, std::string> write_private_file(const std::filesystem::path& file,
                                                    std::string_view text);

// Saves the diagnostics to `file` with write_private_file: the running system's facts, the
// settings and the kept log where the application keeps them under `config_dir`
// (XDG_CONFIG_HOME) and `state_dir` (XDG_STATE_HOME), and `status`, the status as the page
// shows it. The error is write_private_file's.
std::expected<void, std::string> save_diagnostics(const std::filesystem::path& file,
                                                  const std::filesystem::path& config_dir,
                                                  const std::filesystem::path& state_dir,
                                                  std::string status);

} // namespace tavrelle
