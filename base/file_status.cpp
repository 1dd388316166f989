/*
 * Reduces the result of stat(2) to a kind and a size.
 */
#include "base/file_status.hpp"

#include <cerrno>

#include <sys/stat.h>

namespace tavrelle {

std::expected<FileStatus, int> file_status(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::unexpected(errno);
    }
    // Devices, sockets and pipes all become `other`; a link does not show up here, as stat has
    // followed it.
    const FileKind kind = S_ISREG(status.st_mode) ? FileKind::regular
        : S_ISDIR(status.st_mode)                 ? FileKind::directory
                                                  : FileKind::other;
    return FileStatus{kind, static_cast<std::uint64_t>(status.st_size)};
}

} // namespace tavrelle
