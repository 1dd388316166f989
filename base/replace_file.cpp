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

// The permission bits a replacement gets.
struct ModeRule {
    mode_t create;             // the mode to create the temporary file with, less the umask
    std::optional<mode_t> set; // the bits it then gets, umask or not; none keeps the umask's
};

// The folder holds the lock rather than a file beside the target: a lock on the folder's own
// descriptor leaves nothing behind, and it exists as long as the file it guards can.
std::expected<UniqueFd, int> lock_folder(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.parent_path();
    auto lock =
        open_fd(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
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
                                          const std::filesystem::path& target, ModeRule mode,
                                          std::string_view contents)
{
    // Exclusive creation after clearing the old temp lets the umask apply to a new file.
    auto fd = open_fd(temp, O_WRONLY | O_CREAT | O_EXCL, mode.create);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    if (mode.set && ::fchmod(fd->get(), *mode.set) != 0) {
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

std::expected<void, int> replace_locked(const std::filesystem::path& target,
                                        std::optional<mode_t> exact_mode, std::string_view contents)
{
    auto kept = existing_mode(target);
    if (!kept) {
        return std::unexpected(kept.error());
    }
    const ModeRule mode = exact_mode ? ModeRule{.create = *exact_mode, .set = exact_mode}
                                     : ModeRule{.create = 0666, .set = *kept};
    const std::filesystem::path temp = hidden_sibling(target, ".tmp");
    if (auto cleared = clear_stale(temp); !cleared) {
        return cleared;
    }
    // The directory is not synced after the rename: that would make a save half again as slow
    // for a guarantee nobody needs, since after a power loss the previous bundle, whole, is an
    // answer as good as the new one, which the page holds in memory and the cloud can resend.
    if (auto published = fill_and_publish(temp, target, mode, contents); !published) {
        ::unlink(temp.c_str());
        return published;
    }
    return {};
}

std::expected<void, int> replace(const std::filesystem::path& path, std::string_view contents,
                                 std::optional<mode_t> exact_mode)
{
    auto target = final_link_target(path);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto lock = lock_folder(*target);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    return replace_locked(*target, exact_mode, contents);
}

} // namespace

std::expected<void, int> replace_file(const std::filesystem::path& path, std::string_view contents)
{
    return replace(path, contents, std::nullopt);
}

std::expected<void, int> replace_file_with_mode(const std::filesystem::path& path,
                                                std::string_view contents, mode_t mode)
{
    return replace(path, contents, mode & 07777);
}

} // namespace tavrelle
