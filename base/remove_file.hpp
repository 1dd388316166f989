#pragma once

#include <expected>
#include <filesystem>

namespace tavrelle {

// Removes the name `path` (a symbolic link itself, not what it leads to). A name that is already
// gone counts as removed; any other failure is unlink's errno, EISDIR for a directory.
std::expected<void, int> remove_file(const std::filesystem::path& path);

} // namespace tavrelle
