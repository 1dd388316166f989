#pragma once

#include <expected>
#include <filesystem>

namespace tavrelle {

// Follows symbolic links at the last component of `path` to the path they finally name, which
// need not exist. Directories on the way are left to the kernel. A path that is not a link is
// returned as it is; a loop fails with ELOOP, other lookup failures with their errno.
std::expected<std::filesystem::path, int> final_link_target(std::filesystem::path path);

} // namespace tavrelle
