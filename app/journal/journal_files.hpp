#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

// The kept log's folder under the user's state folder (XDG_STATE_HOME), named for the
// application id.
std::filesystem::path journal_folder(const std::filesystem::path& state_dir);

// The newest lines go into "log.txt"; when it would grow past `file_limit`, it becomes
// "log.1.txt", replacing the one before, and a new "log.txt" begins. The two files together hold
// at most twice the limit, and always the newest lines.
inline constexpr std::string_view newest_journal_file = "log.txt";
inline constexpr std::string_view older_journal_file = "log.1.txt";
inline constexpr std::uint64_t journal_file_limit = 1024 * 1024;
// A longer line is cut, so that no one line can take a file's room.
inline constexpr std::size_t max_journal_line_bytes = 16 * 1024;

// Adds `lines` to the newest file, oldest first, each on a line of its own: a line break inside a
// line becomes a blank, text that is not UTF-8 gets U+FFFD. The folder and any missing folder
// above it are made 0700 and the files 0600, whatever the umask, and an existing folder or file
// is set back to that; the folder and files are never followed through a symbolic link. The error
// is an errno value.
std::expected<void, int> append_journal_lines(const std::filesystem::path& folder,
                                              std::span<const std::string> lines,
                                              std::uint64_t file_limit = journal_file_limit);

// Every line the two files hold, oldest first; none when there are none yet. The error is an
// errno value.
std::expected<std::vector<std::string>, int>
read_journal_lines(const std::filesystem::path& folder,
                   std::uint64_t file_limit = journal_file_limit);

} // namespace tavrelle
