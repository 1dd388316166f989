/*
 * Reads a regular file into a string under a fixed upper bound. The file is opened without
 * blocking, its descriptor is judged by refusal_to_read, and only then is it read into a buffer
 * that grows if the file did.
 */
#include "base/read_whole_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/fd_io.hpp"

namespace tavrelle {

int refusal_to_read(const struct stat& status, std::uint64_t max_bytes)
{
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes) {
        return EFBIG;
    }
    return 0;
}

std::expected<std::string, int> read_whole_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    auto fd = open_fd(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) {
        return std::unexpected(errno);
    }
    if (const int refused = refusal_to_read(status, max_bytes); refused != 0) {
        return std::unexpected(refused);
    }
    const std::size_t most = static_cast<std::size_t>(max_bytes) + 1;
    // The spare byte leaves room for the read that sees the end: a 10-byte file gets 11 bytes, so
    // no growth is needed.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        // Growing before the read avoids asking for zero bytes, whose result of 0 would look like
        // the end. With a limit of 100, a buffer of 11 grows to 22, 44, 88 and 101; filling that
        // gives EFBIG.
        if (used == bytes.size()) {
            if (used == most) {
                return std::unexpected(EFBIG);
            }
            bytes.resize(std::min(bytes.size() * 2, most));
        }
        const ssize_t got = ::read(fd->get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

} // namespace tavrelle
