#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrelle {

struct DirEntry {
    std::string name;
    // Whether the name leads to a directory, following a symbolic link; false when it cannot be
    // looked at.
    bool is_directory = false;
};

// The entries of `dir` without "." and "..", in the order the system gives them. The error is
// opendir's errno; a failing readdir ends the listing like its end does, so entries that cannot
// be read are left out.
std::expected<std::vector<DirEntry>, int> list_dir(const std::filesystem::path& dir);

} // namespace tavrelle
