#pragma once

#include <expected>
#include <filesystem>

#include <sys/types.h>

namespace tavrelle {

// Creates `dir` and every missing parent, each with `mode` less the umask; a folder that is
// already there keeps the mode it has. A directory that is already there (or that someone else
// creates meanwhile) counts as success; anything else in the way fails with mkdir's own errno,
// so a regular file at `dir` gives EEXIST.
std::expected<void, int> create_dir_all(const std::filesystem::path& dir, mode_t mode = 0777);

// Creates the one directory `dir` with `mode` less the umask; the error is mkdir's errno (EEXIST
// for anything already there, ENOENT for a missing parent).
std::expected<void, int> create_dir(const std::filesystem::path& dir, mode_t mode);

} // namespace tavrelle
