#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tavrelle {

// The workspace root, `.tavrelle-desktop/workspaces` under the home directory ($HOME, else
// $USERPROFILE; a value that is not UTF-8 counts as unset), created with its missing parents.
// Looked up afresh on every call.
std::expected<std::filesystem::path, std::string> resolve_base_workspace_dir();

} // namespace tavrelle
