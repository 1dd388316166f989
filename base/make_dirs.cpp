/*
 * Creates directories by calling mkdir first and looking at what is there only after a failure,
 * which leaves no gap between a check and the creation. create_dir_all sends each level through
 * make_one, first on the way up and then for the levels it had to skip.
 */
#include "base/make_dirs.hpp"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace tavrelle {

namespace {

// 0 when `dir` is a directory afterwards, else mkdir's errno.
int make_one(const std::filesystem::path& dir, mode_t mode)
{
    const auto made = create_dir(dir, mode);
    if (made) {
        return 0;
    }
    const int err = made.error();
    struct stat status {};
    // stat follows links, so a symbolic link to a directory passes, while a dangling one leaves
    // mkdir's EEXIST as the result.
    if (::stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return 0;
    }
    return err;
}

} // namespace

std::expected<void, int> create_dir(const std::filesystem::path& dir, mode_t mode)
{
    if (::mkdir(dir.c_str(), mode) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> create_dir_all(const std::filesystem::path& dir, mode_t mode)
{
    // Climb until a level exists or can be made, then create the missing levels top-down.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current = dir;
    while (!current.empty()) {
        // With only a present, a/b/c fails with ENOENT, a/b is made and ends the climb, and the
        // loop below makes a/b/c.
        const int err = make_one(current, mode);
        if (err == 0) {
            break;
        }
        std::filesystem::path parent = current.parent_path();
        // Only a missing parent is worth climbing for. The root is its own parent, so the second
        // test keeps the climb from repeating it.
        if (err != ENOENT || parent == current) {
            return std::unexpected(err);
        }
        missing.push_back(std::move(current));
        current = std::move(parent);
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (const int err = make_one(*level, mode); err != 0) {
            return std::unexpected(err);
        }
    }
    return {};
}

} // namespace tavrelle
