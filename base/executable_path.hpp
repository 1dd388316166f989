#pragma once

#include <expected>
#include <filesystem>

namespace tavrelle {

// The file of the program that runs now, links followed, whether installed or in a build tree;
// the errno of the lookup when the system cannot tell.
std::expected<std::filesystem::path, int> running_executable_path();

} // namespace tavrelle
