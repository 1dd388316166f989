/*
 * Wraps POSIX file calls so that failures come back as errno values, and builds names for helper
 * files. write_sync_close chains write_all, fsync and close, stopping at the first failure.
 */
#include "base/fd_io.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tavrelle {

std::expected<UniqueFd, int> open_fd(const std::filesystem::path& path, int flags, mode_t mode)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return UniqueFd(fd);
}

std::expected<void, int> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        // A short write drops only the bytes taken, and the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, int> write_sync_close(UniqueFd fd, std::string_view bytes)
{
    if (auto written = write_all(fd.get(), bytes); !written) {
        return written;
    }
    if (::fsync(fd.get()) != 0) {
        return std::unexpected(errno);
    }
    // The result of closing is passed on because some file systems report a write error only then.
    return fd.close();
}

std::filesystem::path hidden_sibling(const std::filesystem::path& file, std::string_view suffix)
{
    // For "a/b.txt" and ".tmp" the result is "a/.b.txt.tmp".
    std::string name = ".";
    name += file.filename().native();
    name += suffix;
    return file.parent_path() / name;
}

} // namespace tavrelle
