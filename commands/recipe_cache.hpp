#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelle {

// The most a recipe cache file may hold. A save refuses more, so that everything saved can be
// loaded again; a load refuses a larger file before reading any of it, so that a planted file
// can never make the window read without end.
inline constexpr std::uint64_t max_recipe_bytes = std::uint64_t{64} * 1024 * 1024;

// The stored bundle text for a platform, byte for byte, or nothing when no cache file can be
// found. Creates the workspace root when missing, never the recipe directory. Only a regular file
// (after following links) of at most max_recipe_bytes is read; anything else fails with
// "读取配方缓存失败: " and the reason as an OS error, without its contents being read.
std::expected<std::optional<std::string>, std::string>
load_cached_recipe(std::string_view platform);

// Stores `recipe_json` as the platform's cache file, replacing the previous one whole, and
// answers the file's path as text. A text longer than max_recipe_bytes is refused with
// "写入配方缓存失败: File too large (os error 27)" before anything on disk is touched.
std::expected<std::string, std::string> save_cached_recipe(std::string_view platform,
                                                           std::string_view recipe_json);

} // namespace tavrelle
