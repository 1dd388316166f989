#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelle {

// The stored bundle text for a platform, byte for byte, or nothing when no cache file can be
// found. Creates the workspace root when missing, never the recipe directory.
std::expected<std::optional<std::string>, std::string>
load_cached_recipe(std::string_view platform);

// Stores `recipe_json` as the platform's cache file, replacing the previous one whole, and
// answers the file's path as text.
std::expected<std::string, std::string> save_cached_recipe(std::string_view platform,
                                                           std::string_view recipe_json);

} // namespace tavrelle
