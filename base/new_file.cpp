/*
 * Publishes a finished file under a name that must still be free, relying on link, which fails
 * with EEXIST where rename would replace. create_file_once resolves the path, fills a temporary
 * file, links it and drops the temporary name whether or not that worked. Writing has to come
 * before linking, because from the link on others can open the file under its final name.
 */
#include "base/new_file.hpp"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/fd_io.hpp"
#include "base/link_target.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {

namespace {

constexpr int max_name_attempts = 100;

std::atomic<unsigned> temp_counter{0};

// The process id separates running processes, the shared atomic counter separates calls and
// threads within one, and the clock reading separates a later process that gets the same id.
std::string unique_suffix()
{
    std::string suffix = ".new-";
    suffix += std::to_string(::getpid());
    suffix += '-';
    suffix += std::to_string(temp_counter.fetch_add(1));
    suffix += '-';
    suffix += std::to_string(wall_clock_ms());
    return suffix;
}

struct TempFile {
    std::filesystem::path path;
    UniqueFd fd;
};

std::expected<TempFile, int> create_unique_temp(const std::filesystem::path& target)
{
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        std::filesystem::path path = hidden_sibling(target, unique_suffix());
        // O_EXCL refuses a name that is already taken, so a leftover file is not overwritten; only
        // that refusal is worth trying another name.
        auto fd = open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd) {
            return TempFile{std::move(path), std::move(*fd)};
        }
        if (fd.error() != EEXIST) {
            return std::unexpected(fd.error());
        }
    }
    return std::unexpected(EEXIST);
}

bool links_unsupported(int err)
{
    // Linux's link gives EPERM on a file system without hard links. The other two are one number
    // on Linux but may differ elsewhere.
    return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP;
}

// For file systems without hard links: exclusive creation still never replaces anything, it
// only gives up the guarantee that nobody sees the file half-written.
std::expected<void, int> create_in_place(const std::filesystem::path& target,
                                         std::string_view contents)
{
    auto fd = open_fd(target, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!fd) {
        // Somebody else created the file first, which counts as success here as it does after a
        // failed link.
        return fd.error() == EEXIST ? std::expected<void, int>{} : std::unexpected(fd.error());
    }
    return write_sync_close(std::move(*fd), contents);
}

} // namespace

std::expected<void, int> create_file_once(const std::filesystem::path& path,
                                          std::string_view contents)
{
    // link does not follow a symbolic link at the new name, so an unresolved dangling one would
    // give EEXIST and pass for an existing file.
    auto target = final_link_target(path);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto temp = create_unique_temp(*target);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    auto written = write_sync_close(std::move(temp->fd), contents);
    const int linked = written ? ::link(temp->path.c_str(), target->c_str()) : 0;
    // errno is saved before unlink, which may overwrite it.
    const int link_error = linked != 0 ? errno : 0;
    ::unlink(temp->path.c_str());

    if (!written) {
        return written;
    }
    if (link_error == 0 || link_error == EEXIST) {
        return {};
    }
    if (links_unsupported(link_error)) {
        return create_in_place(*target, contents);
    }
    return std::unexpected(link_error);
}

} // namespace tavrelle
