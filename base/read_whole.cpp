#include "base/read_whole.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd_io.hpp"

namespace tavrelle {

namespace {

// The smallest first read when the size is not known: a pipe's worth.
constexpr std::size_t first_read_bytes = std::size_t{64} << 10U;

// Why a whole-file read will not take what `status` describes, as an errno value; 0 when it may.
// A FIFO or a device has no end that such a read could wait for.
int refusal_to_read(const struct stat& status, std::size_t limit)
{
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        return EFBIG;
    }
    return 0;
}

// Reads until the end, `first` bytes at most in the first read. One byte past the limit is room
// enough to see that a stream holds too much.
std::expected<std::string, int> read_until_end(int fd, std::size_t limit, std::size_t first)
{
    const std::size_t most = limit + 1;
    std::string bytes(std::min(first, most), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used == most) {
                return std::unexpected(EFBIG);
            }
            bytes.resize(std::min(bytes.size() * 2, most));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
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

// Who may have written the file, for a reader that trusts only its own files.
enum class Writers { Anyone, OwnerOnly };

std::expected<std::optional<std::string>, int> read_if_present(const std::filesystem::path& path,
                                                               std::size_t limit, Writers writers)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (const int refused = refusal_to_read(status, limit); refused != 0) {
        return std::unexpected(refused);
    }
    auto fd = open_fd(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (::fstat(fd->get(), &status) != 0) {
        return std::unexpected(errno);
    }
    if (const int refused = refusal_to_read(status, limit); refused != 0) {
        return std::unexpected(refused);
    }
    if (writers == Writers::OwnerOnly &&
        (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        return std::unexpected(EPERM);
    }
    auto bytes = read_until_end(fd->get(), limit, static_cast<std::size_t>(status.st_size) + 1);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return std::optional<std::string>(std::move(*bytes));
}

} // namespace

std::expected<std::string, int> read_all(int fd, std::size_t limit)
{
    return read_until_end(fd, limit, first_read_bytes);
}

std::expected<std::optional<std::string>, int>
read_file_if_present(const std::filesystem::path& path, std::size_t limit)
{
    return read_if_present(path, limit, Writers::Anyone);
}

std::expected<std::optional<std::string>, int>
read_own_file_if_present(const std::filesystem::path& path, std::size_t limit)
{
    return read_if_present(path, limit, Writers::OwnerOnly);
}

} // namespace tavrelle
