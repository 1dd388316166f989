#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

// Where one account's browser data lives; built afresh by every ensure_account_workspace.
struct WorkspaceProfile {
    std::string accountKey;   // as the caller sent it, untrimmed
    std::string sanitizedKey; // the profile directory's name
    std::string profileDir;
    std::string storageStatePath;
    std::string cacheDir;
    std::uint64_t createdAtMs; // time of this call, not of the directory
};

// The browser storage state a new workspace starts with: no cookies, no origins.
inline constexpr std::string_view storage_state_seed = R"({"cookies":[],"origins":[]})";

// Names of the directories (links to directories included) in the workspace root, valid UTF-8
// names only, in byte order. Creates the root when it is missing.
std::expected<std::vector<std::string>, std::string> list_account_workspaces();

// Creates whatever is missing of the account's workspace: the profile and cache directories and
// a storage-state file holding the seed. An existing storage-state file is never touched.
std::expected<WorkspaceProfile, std::string> ensure_account_workspace(std::string account_key);

} // namespace tavrelle
