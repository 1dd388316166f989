#include "base/replace_file.hpp"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fd_io.hpp"
#include "base/link_target.hpp"

namespace tavrelle {

namespace {

std::expected<UniqueFd, int> lock_exclusively(const std::filesystem::path& lock_path)
{
    auto lock = open_fd(lock_path, O_RDWR | O_CREAT, 0666);
    if (!lock) {
        return lock;
    }
    while (::flock(lock->get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    return lock;
}

// The permission bits to carry over, or nothing for a file that does not exist yet.
std::expected<std::optional<mode_t>, int> existing_mode(const std::filesystem::path& target)
{
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return std::unexpected(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return std::unexpected(EISDIR);
    }
    return std::optional<mode_t>(status.st_mode & 07777);
}

std::expected<void, int> clear_stale(const std::filesystem::path& temp)
{
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> fill_and_publish(const std::filesystem::path& temp,
                                          const std::filesystem::path& target,
                                          std::optional<mode_t> mode, std::string_view contents)
{
    // Exclusive creation after clearing the old temp lets the umask apply to a new file.
    auto fd = open_fd(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (mode && ::fchmod(fd->get(), *mode) != 0) {
        return std::unexpected(errno);
    }
    if (auto written = write_sync_close(std::move(*fd), contents); !written) {
        return written;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

} // namespace

std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view contents)
{
    auto target = final_link_target(path);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto lock = lock_exclusively(hidden_sibling(*target, ".lock"));
    if (!lock) {
        return std::unexpected(lock.error());
    }
    auto mode = existing_mode(*target);
    if (!mode) {
        return std::unexpected(mode.error());
    }
    const std::filesystem::path temp = hidden_sibling(*target, ".tmp");
    if (auto cleared = clear_stale(temp); !cleared) {
        return cleared;
    }
    // The directory is not synced after the rename: that would make a save half again as slow
    // for a guarantee nobody needs, since after a power loss the previous bundle, whole, is an
    // answer as good as the new one, which the page holds in memory and the cloud can resend.
    if (auto published = fill_and_publish(temp, *target, *mode, contents); !published) {
        ::unlink(temp.c_str());
        return published;
    }
    return {};
}

} // namespace tavrelle
