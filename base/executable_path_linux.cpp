/*
 * Resolves the link Linux keeps to the calling process's own executable.
 */
#include "base/executable_path.hpp"

#include "base/link_target.hpp"

namespace tavrelle {

std::expected<std::filesystem::path, int> running_executable_path()
{
    return final_link_target("/proc/self/exe");
}

} // namespace tavrelle
