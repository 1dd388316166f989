#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavrelle::hostile {

// Everything under a directory, as relative path -> what is there ("dir", "link -> target",
// or "file: " and its contents), except the subtrees listed in `skip`.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot snapshot_tree(const std::filesystem::path& top,
                           const std::vector<std::filesystem::path>& skip);

} // namespace tavrelle::hostile
