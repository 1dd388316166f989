/*
 * Keeps one JSON text per platform on disk under the workspace root. Load and save take the same
 * path through key sanitizing and cache location, so two spellings that sanitize alike share one
 * file. The text is handled as opaque bytes and its JSON is never parsed here.
 */
#include "commands/recipe_cache.hpp"

#include <cerrno>
#include <filesystem>

#include "base/make_dirs.hpp"
#include "base/os_error.hpp"
#include "base/path_text.hpp"
#include "base/read_whole.hpp"
#include "base/replace_file.hpp"
#include "base/utf8.hpp"
#include "commands/account_key.hpp"
#include "commands/workspace_root.hpp"

namespace tavrelle {

namespace {

struct CacheLocation {
    std::filesystem::path directory;
    std::filesystem::path file;
};

// The root is created on the way, the recipe directory is not. The key is sanitized by the
// caller first, so that an empty name fails before the home directory is looked at.
std::expected<CacheLocation, std::string> locate_cache_file(const std::string& key)
{
    auto root = resolve_base_workspace_dir();
    if (!root) {
        return std::unexpected(std::move(root.error()));
    }
    std::filesystem::path directory = *root / "_recipes";
    // The sanitized key holds no slash or dot, so the file sits directly in this directory; at 96
    // characters plus ".json" its name is at most 101 bytes.
    std::filesystem::path file = directory / (key + ".json");
    return CacheLocation{std::move(directory), std::move(file)};
}

std::string read_failure(int err)
{
    return "读取配方缓存失败: " + os_error_text(err);
}

std::string write_failure(int err)
{
    return "写入配方缓存失败: " + os_error_text(err);
}

} // namespace

std::expected<std::optional<std::string>, std::string> load_cached_recipe(std::string_view platform)
{
    auto key = sanitize_account_key(platform);
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    auto located = locate_cache_file(*key);
    if (!located) {
        return std::unexpected(std::move(located.error()));
    }
    // A file larger than the limit could never have been saved.
    auto text = read_file_if_present(located->file, max_recipe_bytes);
    // Two layers are told apart here: an error means the read failed, while a missing file is a
    // success holding an empty optional.
    if (!text) {
        return std::unexpected(read_failure(text.error()));
    }
    if (*text && !is_valid_utf8(**text)) {
        return std::unexpected("读取配方缓存失败: stream did not contain valid UTF-8");
    }
    return std::move(*text);
}

std::expected<std::string, std::string> save_cached_recipe(std::string_view platform,
                                                           std::string_view recipe_json)
{
    auto key = sanitize_account_key(platform);
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    // The limit is inclusive: 67108864 bytes pass, one more fails. Checking before the location is
    // resolved matters, since resolving creates the root.
    if (recipe_json.size() > max_recipe_bytes) {
        return std::unexpected(write_failure(EFBIG));
    }
    auto located = locate_cache_file(*key);
    if (!located) {
        return std::unexpected(std::move(located.error()));
    }
    // Only a save creates the recipe directory, and it must exist before the file can be placed in
    // it.
    if (auto made = create_dir_all(located->directory); !made) {
        return std::unexpected("创建配方缓存目录失败: " + os_error_text(made.error()));
    }
    const std::filesystem::path& path = located->file;
    if (auto written = replace_file(path, recipe_json); !written) {
        return std::unexpected(write_failure(written.error()));
    }
    return path_text(path);
}

} // namespace tavrelle
