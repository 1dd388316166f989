#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tavrelle {

// The workspace root, `.tavrelle-desktop/workspaces` under the home directory ($HOME, else
// $USERPROFILE; a value that is not UTF-8 counts as unset), created with its missing parents.
// Looked up afresh on every call. A `.tavrelle-desktop` made here gets mode 0700 (less the
// umask); the directories around it get 0777 less the umask, and existing ones keep their mode.
std::expected<std::filesystem::path, std::string> resolve_base_workspace_dir();

} // namespace tavrelle
