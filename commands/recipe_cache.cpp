#include "commands/recipe_cache.hpp"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/account_key.hpp"
#include "base/fd_io.hpp"
#include "base/make_dirs.hpp"
#include "base/os_error.hpp"
#include "base/path_text.hpp"
#include "base/replace_file.hpp"
#include "base/utf8.hpp"
#include "commands/workspace_root.hpp"

namespace tavrelle {

namespace {

constexpr std::size_t unknown_size_chunk = 64 * 1024;

struct CacheLocation {
    std::filesystem::path directory;
    std::filesystem::path file;
};

// Sanitizes first, so that an empty name fails before the home directory is looked at; the
// root is created on the way, the recipe directory is not.
std::expected<CacheLocation, std::string> locate_cache_file(std::string_view platform)
{
    auto key = sanitize_account_key(platform);
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    auto root = resolve_base_workspace_dir();
    if (!root) {
        return std::unexpected(std::move(root.error()));
    }
    std::filesystem::path directory = *root / "_recipes";
    std::filesystem::path file = directory / (*key + ".json");
    return CacheLocation{std::move(directory), std::move(file)};
}

// Reads to the end, sized by fstat so that a regular file takes one read plus the one that
// sees its end. Non-blocking, so a FIFO planted at the path cannot hang the caller.
std::expected<std::string, int> read_whole_file(const std::filesystem::path& path)
{
    auto fd = open_fd(path, O_RDONLY | O_NONBLOCK);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) {
        return std::unexpected(errno);
    }
    std::string bytes(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1
                                         : unknown_size_chunk,
                      '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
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

} // namespace

std::expected<std::optional<std::string>, std::string> load_cached_recipe(std::string_view platform)
{
    auto located = locate_cache_file(platform);
    if (!located) {
        return std::unexpected(std::move(located.error()));
    }
    const std::filesystem::path& path = located->file;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    auto text = read_whole_file(path);
    if (!text) {
        return std::unexpected("读取配方缓存失败: " + os_error_text(text.error()));
    }
    if (!is_valid_utf8(*text)) {
        return std::unexpected("读取配方缓存失败: stream did not contain valid UTF-8");
    }
    return std::optional<std::string>(std::move(*text));
}

std::expected<std::string, std::string> save_cached_recipe(std::string_view platform,
                                                           std::string_view recipe_json)
{
    auto located = locate_cache_file(platform);
    if (!located) {
        return std::unexpected(std::move(located.error()));
    }
    if (auto made = create_dir_all(located->directory); !made) {
        return std::unexpected("创建配方缓存目录失败: " + os_error_text(made.error()));
    }
    const std::filesystem::path& path = located->file;
    if (auto written = replace_file(path, recipe_json); !written) {
        return std::unexpected("写入配方缓存失败: " + os_error_text(written.error()));
    }
    return path_text(path);
}

} // namespace tavrelle
