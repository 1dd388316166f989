/*
 * Makes a single unlink call with no lookup before it, so a name that vanishes meanwhile is no
 * error.
 */
#include "base/remove_file.hpp"

#include <cerrno>

#include <unistd.h>

namespace tavrelle {

std::expected<void, int> remove_file(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno);
    }
    return {};
}

} // namespace tavrelle
