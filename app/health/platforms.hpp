#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrelle {

// A platform the page keeps recipes for: its key, as the page and the recipe cache spell it,
// and the name a Chinese user knows it by.
struct Platform {
    std::string_view key;
    std::string_view name;
};

// In the page's order of syncing.
inline constexpr std::array<Platform, 4> platforms{{
    {"douyin", "抖音"},
    {"xiaohongshu", "小红书"},
    {"channels", "视频号"},
    {"bilibili", "哔哩哔哩"},
}};

// The index in `platforms` of the platform with `key`, or nullopt for a key it does not hold.
std::optional<std::size_t> platform_index(std::string_view key);

} // namespace tavrelle
