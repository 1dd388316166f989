/*
 * Lists the account directories under the workspace root and builds a single account's directory
 * tree on demand. Both entry points resolve the root first and turn OS errors into message
 * strings. Nothing is kept in memory between calls: what exists is read from disk each time.
 */
#include "commands/account_workspaces.hpp"

#include <algorithm>

#include "base/file_status.hpp"
#include "base/list_dir.hpp"
#include "base/make_dirs.hpp"
#include "base/new_file.hpp"
#include "base/os_error.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "base/wall_clock.hpp"
#include "commands/account_key.hpp"
#include "commands/workspace_root.hpp"

namespace tavrelle {

namespace {

// Leaves an existing storage-state file (or anything else found there) alone.
std::expected<void, int> seed_storage_state(const std::filesystem::path& path)
{
    // Whatever kind of entry has a status here counts as present, so a directory or odd file is
    // success too.
    if (file_status(path)) {
        return {};
    }
    return create_file_once(path, storage_state_seed);
}

} // namespace

std::expected<std::vector<std::string>, std::string> list_account_workspaces()
{
    auto root = resolve_base_workspace_dir();
    if (!root) {
        return std::unexpected(std::move(root.error()));
    }
    auto entries = list_dir(*root);
    if (!entries) {
        return std::unexpected("读取工作区目录失败: " + os_error_text(entries.error()));
    }
    std::vector<std::string> names;
    for (DirEntry& entry : *entries) {
        if (entry.is_directory && is_valid_utf8(entry.name)) {
            names.push_back(std::move(entry.name));
        }
    }
    // Strings compare by unsigned bytes, so "Z" sorts before "a" and ASCII names come before
    // Chinese ones.
    std::ranges::sort(names);
    return names;
}

std::expected<WorkspaceProfile, std::string> ensure_account_workspace(std::string account_key)
{
    auto key = sanitize_account_key(account_key);
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    auto root = resolve_base_workspace_dir();
    if (!root) {
        return std::unexpected(std::move(root.error()));
    }
    const std::filesystem::path profile_dir = *root / *key;
    const std::filesystem::path cache_dir = profile_dir / "cache";
    const std::filesystem::path storage_state = profile_dir / "storage-state.json";

    // Creating the cache directory also creates its parent, the profile directory, which must
    // exist before the storage-state file can be seeded. A failed seeding leaves the directories
    // in place, and the next call carries on from them.
    if (auto made = create_dir_all(cache_dir); !made) {
        return std::unexpected("创建账号工作区失败: " + os_error_text(made.error()));
    }
    if (auto seeded = seed_storage_state(storage_state); !seeded) {
        return std::unexpected("初始化 storage-state.json 失败: " + os_error_text(seeded.error()));
    }
    // The moves wait until here because the key was needed to build the paths above.
    return WorkspaceProfile{
        .accountKey = std::move(account_key),
        .sanitizedKey = std::move(*key),
        .profileDir = path_text(profile_dir),
        .storageStatePath = path_text(storage_state),
        .cacheDir = path_text(cache_dir),
        .createdAtMs = wall_clock_ms(),
    };
}

} // namespace tavrelle
