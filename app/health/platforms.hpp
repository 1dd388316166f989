#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/texts/translatable.hpp"

namespace tavrelle {

// A platform the page keeps recipes for: its key, as the page and the recipe cache spell it,
// and its name in English, which the shell shows in the user's language.
struct Platform {
    std::string_view key;
    std::string_view name;
};

// In the page's order of syncing.
inline constexpr std::array<Platform, 4> platforms{{
    {"douyin", translatable("Douyin")},
    {"xiaohongshu", translatable("Xiaohongshu")},
    {"channels", translatable("Channels")},
    {"bilibili", translatable("Bilibili")},
}};

// The names users know the platforms by, in their language and in the order of `platforms`.
using PlatformNames = std::array<std::string, platforms.size()>;

// The index in `platforms` of the platform with `key`, or nullopt for a key it does not hold.
std::optional<std::size_t> platform_index(std::string_view key);

} // namespace tavrelle
