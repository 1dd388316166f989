#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "commands/account_workspaces.hpp"
#include "commands/idle.hpp"
#include "commands/video_check.hpp"

namespace tavrelle {

// Compact JSON text of each reply value. Records keep their field order as key order. Text that
// is not UTF-8 is written with U+FFFD, so building a reply never fails.

// The compact text of any JSON value, under the same rules.
std::string compact_json(const nlohmann::ordered_json& value);

std::string record_json(const SystemIdleStatus& status);
std::string record_json(const VideoFileCheck& check);
std::string record_json(const WorkspaceProfile& profile);

std::string text_json(std::string text);
std::string optional_text_json(std::optional<std::string> text);
std::string text_list_json(std::vector<std::string> texts);

} // namespace tavrelle
