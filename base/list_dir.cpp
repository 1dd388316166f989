/*
 * Reads a directory through a DIR stream that closes itself on every return path, and looks each
 * name up relative to that open stream, so the answers concern the directory that was opened even
 * if its path is renamed meanwhile.
 */
#include "base/list_dir.hpp"

#include <cerrno>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace tavrelle {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool names_directory(DIR* dir, const char* name)
{
    struct stat status {};
    // Flags of 0 make fstatat follow a symbolic link, so a dangling one fails here and counts as
    // no directory.
    return ::fstatat(::dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool is_dot_entry(std::string_view name)
{
    return name == "." || name == "..";
}

} // namespace

std::expected<std::vector<DirEntry>, int> list_dir(const std::filesystem::path& dir)
{
    const DirHandle handle(::opendir(dir.c_str()));
    if (!handle) {
        return std::unexpected(errno);
    }
    std::vector<DirEntry> entries;
    while (const dirent* entry = ::readdir(handle.get())) {
        if (is_dot_entry(entry->d_name)) {
            continue;
        }
        entries.push_back({entry->d_name, names_directory(handle.get(), entry->d_name)});
    }
    return entries;
}

} // namespace tavrelle
