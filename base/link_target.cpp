/*
 * Follows a chain of symbolic links one hop at a time: lstat tells whether the current path is a
 * link, and read_link fetches where it leads.
 */
#include "base/link_target.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrelle {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int max_link_hops = 40;

std::expected<std::string, int> read_link(const std::filesystem::path& link, off_t size_hint)
{
    // The extra byte lets a target of the hinted length pass the check below at once; links under
    // /proc may report size 0, hence the fallback.
    std::string target(size_hint > 0 ? static_cast<std::size_t>(size_hint) + 1 : 256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::unexpected(errno);
        }
        // readlink cuts a long target without an error, so a full buffer may mean a cut one and is
        // retried at twice the size.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

} // namespace

std::expected<std::filesystem::path, int> final_link_target(std::filesystem::path path)
{
    // Up to 40 links are followed; a 41st ends in ELOOP, which also stops cycles.
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            // A missing target is an answer too: a dangling link gives the path it names.
            if (errno == ENOENT) {
                return path;
            }
            return std::unexpected(errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        auto target = read_link(path, status.st_size);
        if (!target) {
            return std::unexpected(target.error());
        }
        std::filesystem::path next(std::move(*target));
        // A relative target counts from the link's own directory: "/a/b" leading to "../c" becomes
        // "/a/../c".
        path = next.is_absolute() ? std::move(next) : path.parent_path() / next;
    }
    return std::unexpected(ELOOP);
}

} // namespace tavrelle
